// Event lists from a hostile host: 0, 1, 249, 250 and 10,000 entries of random
// bytes, with unordered and out-of-range offsets, sysex events, events of
// unknown types and null entries, several lists before one block. Lists longer
// than the two entries the record declares are laid out as hosts do.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "stress_host.h"

namespace tbtest {
namespace {

// Up to 128 voices may sound; the sum stays far below this.
constexpr float kPeakBound = 1024.0f;
constexpr int kQueueLength = 249;  // events the plug-in holds between two blocks

// A list of count entries, most of them MIDI events of random bytes.
class RandomList {
public:
    RandomList(int count, std::mt19937& random) : midi(count), sysex(count), other(count) {
        std::uniform_int_distribution<int> kind(0, 19);
        std::uniform_int_distribution<int> byte(0, 255);
        std::uniform_int_distribution<VstInt32> anyInt(INT_MIN, INT_MAX);
        std::uniform_int_distribution<VstInt32> offset(-600, 1200);
        for (int e = 0; e < count; ++e) {
            const int k = kind(random);
            if (k < 16) {
                VstMidiEvent& m = midi[e];
                m.type = kVstMidiType;
                m.byteSize = k == 0 ? anyInt(random) : static_cast<VstInt32>(sizeof(VstMidiEvent));
                // Mostly unordered offsets in and around the block; some wild.
                m.deltaFrames = k < 2 ? anyInt(random) : (k == 2 ? -99 : offset(random));
                m.flags = k == 3 ? anyInt(random) : 0;
                m.noteLength = k == 4 ? anyInt(random) : 0;
                for (char& b : m.midiData) b = static_cast<char>(byte(random));
                m.detune = static_cast<char>(byte(random));
                m.noteOffVelocity = static_cast<char>(byte(random));
                entries.push_back(reinterpret_cast<VstEvent*>(&m));
            } else if (k < 18) {
                sysex[e] = {kVstSysExType,
                            static_cast<VstInt32>(sizeof(SysexEvent)),
                            offset(random),
                            0,
                            static_cast<VstInt32>(sizeof(dump)),
                            0,
                            dump,
                            0};
                entries.push_back(reinterpret_cast<VstEvent*>(&sysex[e]));
            } else if (k == 18) {
                other[e].type = anyInt(random);
                other[e].byteSize = anyInt(random);
                other[e].deltaFrames = anyInt(random);
                entries.push_back(&other[e]);
            } else {
                entries.push_back(nullptr);
            }
        }
    }
    const std::vector<VstEvent*>& list() const { return entries; }

private:
    char dump[6] = {char(0xF0), 0x43, 0x10, 0x4C, 0x00, char(0xF7)};
    std::vector<VstMidiEvent> midi;
    std::vector<SysexEvent> sysex;
    std::vector<VstEvent> other;
    std::vector<VstEvent*> entries;
};

class EventStress : public ControlStates {};

TEST_P(EventStress, ListsOfEveryLengthWithRandomBytes) {
    auto library = loadTonebird();
    ASSERT_TRUE(library);
    tbhost::HostSettings settings = quietHost();
    StressPlugin plugin(*library, settings);
    ASSERT_TRUE(plugin.valid());
    plugin.startUp();
    std::mt19937 random(20240611);
    long events = 0;
    long blocks = 0;
    for (int round = 0; round < 4; ++round) {
        for (int count : {0, 1, 2, 3, 249, 250, 10000}) {
            RandomList list(count, random);
            // Two lists before one block: together still at most a queue's worth.
            ASSERT_EQ(plugin.sendEventPointers(list.list()), 1) << count << " events";
            RandomList second(count % 7, random);
            ASSERT_EQ(plugin.sendEventPointers(second.list()), 1);
            events += count + count % 7;
            const long sentBefore = plugin.plugin().log().midiOutCount;
            ASSERT_TRUE(finiteWithin(plugin.render(512), kPeakBound)) << count << " events";
            ++blocks;
            // Each delivered event that reaches a handler goes back to the host
            // once; nothing beyond the queue is delivered.
            EXPECT_LE(plugin.plugin().log().midiOutCount - sentBefore, kQueueLength);
        }
    }
    // Every note off, then two seconds of releases: still finite to the end.
    for (int note = 0; note < 128; note += 8) {
        std::vector<VstMidiEvent> offs;
        for (int n = note; n < note + 8; ++n) {
            offs.push_back(
                tbhost::PluginInstance::midiEvent(0x80, static_cast<unsigned char>(n), 0));
        }
        plugin.sendEvents(offs);
    }
    EXPECT_TRUE(finiteWithin(plugin.render(44100 * 2), kPeakBound));
    reportFigure("events", events);
    reportFigure("blocks", blocks);
    reportFigure("calls", plugin.calls());
}

INSTANTIATE_TEST_SUITE_P(Hosts, EventStress, ::testing::Values(0u, kFlushDenormalsBits),
                         controlStateName);

}  // namespace
}  // namespace tbtest
