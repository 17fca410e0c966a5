// The live bridge in-process, cycle by cycle, with the probe plug-in (output 0
// marks each note-on at its deltaFrames, output 1 plays back ppqPos, output 5
// counts the events of the block; every event goes back to the host).
#include "live_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "live_bridge_fixtures.h"
#include "loaded_plugin.h"
#include "plugin_instance.h"
#include "plugin_library.h"

namespace tbhost {
namespace {

// Drives a LiveBridge by hand on one thread: cycle stands in for the audio thread's call, respond
// for a callback the plug-in makes to its host. The fixture loads and opens the probe, builds the
// bridge on it and starts it at 48000 Hz with this block size. Each test then feeds events and
// reads what came back in audio, sink and reports. State carries over from one cycle to the next
// within a test, so the order of calls matters.
constexpr int kBlock = 64;

struct RecordingSink : MidiSink {
    struct Sent {
        std::uint32_t frame;
        std::uint8_t bytes[3];
    };
    void send(std::uint32_t frame, const std::uint8_t* bytes, std::size_t size) override {
        Sent entry{frame, {0, 0, 0}};
        // Bytes beyond the message's size stay 0 and bytes past the third are dropped. A two-byte
        // program change 0xC0 7 is recorded as 0xC0 7 0.
        std::copy(bytes, bytes + std::min<std::size_t>(size, 3), entry.bytes);
        sent.push_back(entry);
    }
    std::vector<Sent> sent;
};

using tbtest::liveMidi;

class LiveBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in a helper only returns from that helper. The wrapper makes SetUp stop
        // too, before it uses an empty plugin pointer.
        ASSERT_NO_FATAL_FAILURE(
            tbtest::loadPlugin(PROBE_PLUGIN_PATH, HostSettings(), &library, &plugin));
        plugin->open();
        bridge = std::make_unique<LiveBridge>(*plugin, kPorts);
        bridge->onReport = [this](const EditReport& report) { reports.push_back(report); };
        bridge->start(48000.0, kBlock);
        // -1 is neither silence nor a mark of the probe, so samples the bridge did not write stand
        // out. 512 frames leave room for the largest cycle used here, 256.
        for (auto& channel : audio) {
            channel.assign(512, -1.0f);
        }
    }

    void TearDown() override {
        // TearDown also runs when SetUp stopped early, and then there is no bridge. The bridge
        // goes before the plug-in it was built on, and the library, destroyed with the fixture's
        // members, goes last.
        if (bridge) {
            bridge->stop();
        }
        bridge.reset();
        plugin.reset();
    }

    void cycle(const std::vector<LiveMidiEvent>& events, int frames = kBlock,
               TransportState transport = TransportState()) {
        float* outputs[kPorts] = {audio[0].data(), audio[1].data()};
        bridge->process(events.data(), static_cast<int>(events.size()), outputs, frames, transport,
                        &sink);
    }

    static constexpr int kPorts = 2;
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<PluginInstance> plugin;
    std::unique_ptr<LiveBridge> bridge;
    std::vector<float> audio[kPorts];
    RecordingSink sink;
    std::vector<EditReport> reports;
};

TEST_F(LiveBridgeTest, EventsReachThePluginAtTheirFrames) {
    cycle({liveMidi(0, 0x90, 10, 1), liveMidi(17, 0x90, 20, 1), liveMidi(63, 0x91, 30, 1)});
    for (int i = 0; i < kBlock; ++i) {
        // The probe's mark is the note number divided by 128, so note 10 is read back as 10 / 128
        // and scaled up again.
        const float expected = i == 0 ? 10.0f : i == 17 ? 20.0f : i == 63 ? 30.0f : 0.0f;
        EXPECT_FLOAT_EQ(audio[0][i] * 128.0f, expected) << i;
    }
    // A frame past the cycle's end is taken as its last.
    cycle({liveMidi(500, 0x90, 40, 1)});
    EXPECT_FLOAT_EQ(audio[0][kBlock - 1] * 128.0f, 40.0f);
}

TEST_F(LiveBridgeTest, ThePluginsMidiOutputGoesToTheSinkInOrder) {
    cycle({liveMidi(5, 0x90, 60, 100), liveMidi(9, 0x80, 60, 0), liveMidi(40, 0xC0, 7, 0)});
    ASSERT_EQ(sink.sent.size(), 3u);
    // The probe sends its whole list back at once, before the block is played.
    for (const auto& sent : sink.sent) {
        EXPECT_LT(sent.frame, static_cast<std::uint32_t>(kBlock));
    }
    EXPECT_EQ(sink.sent[0].bytes[0], 0x90);
    EXPECT_EQ(sink.sent[1].bytes[0], 0x80);
    EXPECT_EQ(sink.sent[2].bytes[0], 0xC0);
    EXPECT_EQ(sink.sent[2].bytes[1], 7);
}

// With program changes taken by the host (play --program-changes) they select
// the program and no longer reach the plug-in as MIDI; one beyond its
// programs is dropped. The probe sends back every event it was given.
TEST_F(LiveBridgeTest, ProgramChangesSelectProgramsWhenTheHostTakesThem) {
    bridge->setProgramChanges(true);
    cycle({liveMidi(5, 0x90, 60, 100), liveMidi(9, 0xC3, 0, 0), liveMidi(40, 0xC0, 7, 0),
           liveMidi(41, 0x80, 60, 0)});
    ASSERT_EQ(sink.sent.size(), 2u);
    EXPECT_EQ(sink.sent[0].bytes[0], 0x90);
    EXPECT_EQ(sink.sent[1].bytes[0], 0x80);
    EXPECT_EQ(plugin->program(), 0);
}

TEST_F(LiveBridgeTest, MidiThePluginSendsFromTheMainThreadLeavesInTheNextCycle) {
    VstMidiEvent event = PluginInstance::midiEvent(0xB0, 7, 99, 12);
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&event);
    // No cycle is running, so the event has to be kept: the sink stays empty until the next
    // process call. It then leaves at frame 0, whatever the 12 given above.
    EXPECT_EQ(bridge->respond(audioMasterProcessEvents, 0, 0, &list, 0.0f), 1);
    EXPECT_TRUE(sink.sent.empty());
    cycle({});
    ASSERT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(sink.sent[0].frame, 0u);
    EXPECT_EQ(sink.sent[0].bytes[0], 0xB0);
    EXPECT_EQ(sink.sent[0].bytes[2], 99);
}

TEST_F(LiveBridgeTest, TheTransportIsTheSongPosition) {
    TransportState transport;
    transport.rolling = true;
    transport.frame = 96000;  // two seconds: four quarters at 120 bpm
    cycle({}, kBlock, transport);
    // 96000 frames at 48000 Hz are 2 seconds, and 120 bpm gives 2 quarters a second, hence 4.
    EXPECT_FLOAT_EQ(audio[1][0], 4.0f);
    // The main thread sees the last cycle's position.
    auto* info =
        reinterpret_cast<VstTimeInfo*>(bridge->respond(audioMasterGetTime, 0, 0, nullptr, 0));
    ASSERT_NE(info, nullptr);
    EXPECT_DOUBLE_EQ(info->ppqPos, 4.0);
    EXPECT_DOUBLE_EQ(info->samplePos, 96000.0);
    EXPECT_NE(info->flags & kVstTransportPlaying, 0);
    // audioMasterTempoAt answers in ten-thousandths of a bpm: 120 * 10000.
    EXPECT_EQ(bridge->respond(audioMasterTempoAt, 0, 0, nullptr, 0), 1200000);
}

TEST_F(LiveBridgeTest, CountsTheNotesHeld) {
    // Keys are counted per channel: 60 on channel 1 and 60 on channel 2 are two notes, which makes
    // 3 with 64. The next cycle releases both notes of channel 1 and leaves 60 on channel 2.
    cycle({liveMidi(0, 0x90, 60, 100), liveMidi(1, 0x90, 64, 100), liveMidi(2, 0x91, 60, 100)});
    EXPECT_EQ(bridge->notesHeld(), 3);
    cycle({liveMidi(0, 0x80, 60, 0), liveMidi(1, 0x90, 64, 0), liveMidi(2, 0x90, 64, 0)});
    EXPECT_EQ(bridge->notesHeld(), 1);  // a note-on at velocity 0 lets go; twice is once
    cycle({liveMidi(0, 0x90, 70, 1), liveMidi(1, 0xB1, 123, 0)});
    EXPECT_EQ(bridge->notesHeld(), 1);  // all notes off on channel 2; 70 on channel 1 holds
}

TEST_F(LiveBridgeTest, AFormatChangeSilencesCyclesUntilTheMainThreadAppliesIt) {
    cycle({liveMidi(0, 0x90, 10, 1)});
    const long played = bridge->cyclesPlayed();
    bridge->requestFormat(44100.0, 256);
    // The new format is only requested here, so the cycle must write zeros over all 256 frames,
    // drop note 20 and leave cyclesPlayed as it was.
    cycle({liveMidi(0, 0x90, 20, 1)}, 256);
    EXPECT_EQ(bridge->cyclesPlayed(), played);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(audio[0][i], 0.0f) << i;
    }
    EXPECT_TRUE(bridge->applyPendingFormat());
    EXPECT_EQ(bridge->blockSize(), 256);
    EXPECT_EQ(bridge->respond(audioMasterGetBlockSize, 0, 0, nullptr, 0), 256);
    EXPECT_EQ(bridge->respond(audioMasterGetSampleRate, 0, 0, nullptr, 0), 44100);
    cycle({liveMidi(200, 0x90, 30, 1)}, 256);
    // The silenced cycle was not counted, so this is the first one after the value saved in
    // played.
    EXPECT_EQ(bridge->cyclesPlayed(), played + 1);
    EXPECT_FLOAT_EQ(audio[0][200] * 128.0f, 30.0f);
    // The same format again (as on activation) needs no restart.
    bridge->requestFormat(44100.0, 256);
    EXPECT_FALSE(bridge->applyPendingFormat());
    cycle({}, 256);
    EXPECT_EQ(bridge->cyclesPlayed(), played + 2);
}

TEST_F(LiveBridgeTest, ReportsFromTheMainThreadAreHandedOverAtOnce) {
    bridge->respond(audioMasterBeginEdit, 3, 0, nullptr, 0.0f);
    bridge->respond(audioMasterAutomate, 3, 0, nullptr, 0.25f);
    bridge->respond(audioMasterEndEdit, 3, 0, nullptr, 0.0f);
    // The reports arrived during respond itself; serveReports was not called.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].kind, EditReport::BeginEdit);
    EXPECT_EQ(reports[1].kind, EditReport::Automate);
    EXPECT_FLOAT_EQ(reports[1].value, 0.25f);
    EXPECT_EQ(reports[2].kind, EditReport::EndEdit);
    EXPECT_EQ(reports[2].index, 3);
}

TEST_F(LiveBridgeTest, AnswersWhatALiveHostCanDo) {
    struct Case {
        const char* text;
        VstIntPtr answer;
    };
    const Case cases[] = {{"sendVstEvents", 1},   {"receiveVstMidiEvent", 1},
                          {"sendVstTimeInfo", 1}, {"sizeWindow", 1},
                          {"offline", 0},         {"", 0}};
    for (const Case& c : cases) {
        // respond takes a pointer to writable memory, so the constant text is copied into a local
        // buffer first.
        char text[64];
        std::snprintf(text, sizeof(text), "%s", c.text);
        EXPECT_EQ(bridge->respond(audioMasterCanDo, 0, 0, text, 0.0f), c.answer) << c.text;
    }
    // 2400 is how VST 2.4 is written in this answer.
    EXPECT_EQ(bridge->respond(audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
    // Process level 1 means the user interface thread, which is where this call counts as coming
    // from.
    EXPECT_EQ(bridge->respond(audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(bridge->respond(audioMasterSizeWindow, 300, 200, nullptr, 0.0f), 1);
    int width = 0;
    int height = 0;
    // The size is held until it is taken, and taking it clears it, so the second call returns
    // false and one request leads to one resize.
    ASSERT_TRUE(bridge->takeSizeRequest(&width, &height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    EXPECT_FALSE(bridge->takeSizeRequest(&width, &height));
}

}  // namespace
}  // namespace tbhost

namespace tbhost {
namespace {

// More events in a cycle than one list takes: the cycle plays in pieces, no
// list beyond 249 events (output 5 counts a piece's list), every event that
// fits at its own frame, the rest of a frame on the frames after it and from
// the cycle's last frame in the next cycle.
TEST(LiveBridgeLists, NoListHoldsMoreEventsThanThePluginTakes) {
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<PluginInstance> plugin;
    ASSERT_NO_FATAL_FAILURE(tbtest::loadPlugin(PROBE_PLUGIN_PATH, HostSettings(), &library, &plugin));
    plugin->open();
    constexpr int kProbeOutputs = 6;
    LiveBridge bridge(*plugin, kProbeOutputs);
    bridge.start(48000.0, kBlock);
    std::vector<float> audio[kProbeOutputs];
    float* outputs[kProbeOutputs];
    for (int i = 0; i < kProbeOutputs; ++i) {
        audio[i].assign(kBlock, -1.0f);
        outputs[i] = audio[i].data();
    }
    RecordingSink sink;
    auto cycle = [&](const std::vector<LiveMidiEvent>& events) {
        bridge.process(events.data(), static_cast<int>(events.size()), outputs, kBlock,
                       TransportState(), &sink);
    };
    std::vector<LiveMidiEvent> events(300, liveMidi(0, 0x90, 10, 1));
    events.push_back(liveMidi(10, 0x90, 70, 1));
    cycle(events);
    EXPECT_FLOAT_EQ(audio[5][0], 249.0f);
    for (int i = 1; i < kBlock; ++i) {
        EXPECT_FLOAT_EQ(audio[5][i], 52.0f) << i;  // 51 on frame 1, and the note at 10
    }
    EXPECT_FLOAT_EQ(audio[0][10] * 128.0f, 70.0f);
    EXPECT_EQ(sink.sent.size(), 301u);

    std::vector<LiveMidiEvent> atTheEnd(260, liveMidi(kBlock - 1, 0x90, 20, 1));
    cycle(atTheEnd);
    EXPECT_FLOAT_EQ(audio[5][kBlock - 2], 0.0f);
    EXPECT_FLOAT_EQ(audio[5][kBlock - 1], 249.0f);
    EXPECT_FLOAT_EQ(audio[0][kBlock - 1] * 128.0f, 20.0f);
    cycle({liveMidi(5, 0x90, 30, 1)});
    EXPECT_FLOAT_EQ(audio[5][0], 12.0f) << "the 11 left over, and the cycle's own";
    EXPECT_FLOAT_EQ(audio[0][0] * 128.0f, 20.0f);
    EXPECT_FLOAT_EQ(audio[0][5] * 128.0f, 30.0f);
    EXPECT_EQ(sink.sent.size(), 301u + 261u);
    bridge.stop();
}

// The burst with the instrument itself: 250 controller changes, then the
// note-offs of a held chord, on one frame; the chord ends.
TEST(LiveBridgeBurst, TheNoteOffsAfterABurstReachTheInstrument) {
    for (std::uint32_t frame : {0u, 255u}) {
        SCOPED_TRACE(frame);
        tbtest::LivePlugin live;
        ASSERT_NO_FATAL_FAILURE(live.open(TONEBIRD_PLUGIN_PATH, 2));
        live.plugin->setParameter(3, 1.0f);  // sustain at full: sounds until the note-offs
        constexpr int kCycle = 256;
        live.bridge->start(48000.0, kCycle);
        std::vector<float> left(kCycle), right(kCycle);
        float* outputs[2] = {left.data(), right.data()};
        tbtest::CountingSink sink;
        auto run = [&](const std::vector<LiveMidiEvent>& events) {
            live.bridge->process(events.data(), static_cast<int>(events.size()), outputs, kCycle,
                                 TransportState(), &sink);
            float peak = 0.0f;
            for (float sample : left) {
                peak = std::max(peak, std::fabs(sample));
            }
            return peak;
        };
        run({liveMidi(0, 0x90, 60, 100), liveMidi(0, 0x90, 64, 100), liveMidi(0, 0x90, 67, 100)});
        float held = 0.0f;
        for (int i = 0; i < 20; ++i) {
            held = std::max(held, run({}));
        }
        EXPECT_GT(held, 0.01f) << "the chord sounds";
        std::vector<LiveMidiEvent> burst;
        for (int i = 0; i < 250; ++i) {
            burst.push_back(liveMidi(frame, 0xB0, 20, static_cast<std::uint8_t>(i % 128)));
        }
        for (std::uint8_t note : {60, 64, 67}) {
            burst.push_back(liveMidi(frame, 0x80, note, 0));
        }
        run(burst);
        float last = 0.0f;
        for (int i = 0; i < 3 * 48000 / kCycle; ++i) {
            last = run({});
        }
        EXPECT_LT(last, 1e-4f) << "the chord has ended";
        EXPECT_EQ(live.bridge->notesHeld(), 0);
        live.bridge->stop();
    }
}

}  // namespace
}  // namespace tbhost

namespace tbhost {
namespace {

// Leaving play: every key the MIDI input still holds gets its note-off, and
// is named; the plug-in's echo of them leaves in the next cycle.
TEST_F(LiveBridgeTest, KeysHeldOnLeavingAreReleasedAndNamed) {
    cycle({liveMidi(0, 0x90, 60, 100), liveMidi(1, 0x91, 64, 100), liveMidi(2, 0x90, 67, 100),
           liveMidi(3, 0x80, 67, 0)});
    ASSERT_EQ(bridge->notesHeld(), 2);
    bridge->pause();
    const auto held = bridge->releaseHeldNotes();
    EXPECT_EQ(held, (std::vector<std::pair<int, int>>{{0, 60}, {1, 64}}));
    EXPECT_EQ(bridge->notesHeld(), 0);
    EXPECT_TRUE(bridge->releaseHeldNotes().empty()) << "once released, none is held";
    bridge->start(48000.0, kBlock);
    sink.sent.clear();
    cycle({});
    ASSERT_EQ(sink.sent.size(), 2u) << "the probe echoed both note-offs";
    EXPECT_EQ(sink.sent[0].bytes[0], 0x80);
    EXPECT_EQ(sink.sent[0].bytes[1], 60);
    EXPECT_EQ(sink.sent[1].bytes[0], 0x81);
    EXPECT_EQ(sink.sent[1].bytes[1], 64);
}

}  // namespace
}  // namespace tbhost
