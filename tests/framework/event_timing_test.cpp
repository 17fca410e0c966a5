// When queued MIDI events reach their handlers: each at its own frame of the
// block (deltaFrames), events of one frame in list order, offsets outside the
// block at its first frame.
//
// The frame is seen through the framework's own loop: whenever the default
// handler sends an event back, the host's callback writes the number of
// events sent back so far into the whole input buffer, and the pass-through
// frame copies the input of each frame to the output as it renders it. So
// output frame i tells how many events were delivered before frame i.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace tbtest {
namespace {

struct TimingCase {
    const char* what;
    VstInt32 blockFrames;
    std::vector<VstInt32> offsets;   // deltaFrames of the listed note-ons (note = list index)
    std::vector<VstInt32> frames;    // the frame each takes effect at, worked by hand
    std::vector<int> deliveryOrder;  // list indices in the order the host hears them back
};

std::ostream& operator<<(std::ostream& os, const TimingCase& c) { return os << c.what; }

class EventTiming : public GenericPluginTest, public ::testing::WithParamInterface<TimingCase> {
protected:
    // One block with the case's events; answers how many had been delivered
    // before each frame rendered.
    std::vector<float> deliveredBeforeEachFrame(const TimingCase& c, bool replacing) {
        std::vector<VstMidiEvent> events;
        for (std::size_t i = 0; i < c.offsets.size(); ++i) {
            events.push_back(tbhost::PluginInstance::midiEvent(
                0x90, static_cast<unsigned char>(i), 100, c.offsets[i]));
        }
        plugin->sendEvents(events);
        std::vector<float> in(static_cast<std::size_t>(c.blockFrames), 0.0f);
        std::vector<float> outL(in.size(), 0.0f), outR(in.size(), 0.0f);
        float delivered = 0.0f;
        plugin->onCallback = [&](tbhost::PluginInstance&, const tbhost::HostCall& call) {
            if (call.opcode == audioMasterProcessEvents) {
                delivered += 1.0f;
                std::fill(in.begin(), in.end(), delivered);
            }
        };
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        if (replacing) {
            plugin->processReplacing(inputs, outputs, c.blockFrames);
        } else {
            plugin->process(inputs, outputs, c.blockFrames);
        }
        plugin->onCallback = nullptr;
        EXPECT_EQ(outL, outR);
        return outL;
    }
};

TEST_P(EventTiming, EachEventReachesItsHandlerAtItsFrame) {
    const TimingCase& c = GetParam();
    for (bool replacing : {true, false}) {
        SCOPED_TRACE(replacing ? "processReplacing" : "process");
        plugin->log().clear();
        std::vector<float> seen = deliveredBeforeEachFrame(c, replacing);

        std::vector<float> expected(static_cast<std::size_t>(c.blockFrames), 0.0f);
        for (VstInt32 frame : c.frames) {
            for (VstInt32 i = frame; i < c.blockFrames; ++i) {
                expected[static_cast<std::size_t>(i)] += 1.0f;
            }
        }
        EXPECT_EQ(seen, expected);

        const auto& echoed = plugin->log().midiOut;
        ASSERT_EQ(echoed.size(), c.deliveryOrder.size());
        for (std::size_t k = 0; k < echoed.size(); ++k) {
            const int index = c.deliveryOrder[k];
            EXPECT_EQ(static_cast<unsigned char>(echoed[k].midiData[1]), index) << k;
            EXPECT_EQ(echoed[k].deltaFrames, c.offsets[static_cast<std::size_t>(index)])
                << "the message goes back with its own offset, " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, EventTiming,
    ::testing::Values(
        TimingCase{"in order", 16, {0, 3, 3, 7, 15}, {0, 3, 3, 7, 15}, {0, 1, 2, 3, 4}},
        TimingCase{"only the first frame", 16, {0, 0, 0}, {0, 0, 0}, {0, 1, 2}},
        TimingCase{"none at the first frame", 64, {5, 63}, {5, 63}, {0, 1}},
        TimingCase{"list not in frame order", 16, {9, 2, 9, 0, 2}, {9, 2, 9, 0, 2},
                   {3, 1, 4, 0, 2}},
        TimingCase{"outside the block at its first frame", 8, {5, 8, -3, 100, 0},
                   {5, 0, 0, 0, 0}, {1, 2, 3, 4, 0}},
        TimingCase{"a block of one frame", 1, {0, 1, 2}, {0, 0, 0}, {0, 1, 2}},
        TimingCase{"a long block", 4096, {4095, 1, 2048}, {4095, 1, 2048}, {1, 2, 0}}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// Events wait for a block with frames, and the queue is free again after a
// block even when its events were spread over it.
TEST_F(GenericPluginTest, SpreadEventsLeaveTheQueueEmptyForTheNextBlock) {
    std::vector<VstMidiEvent> events;
    for (int i = 0; i < 249; ++i) {
        events.push_back(tbhost::PluginInstance::midiEvent(0x90, i % 128, 1, (i * 7) % 300));
    }
    plugin->sendEvents(events);
    std::vector<float> in(300, 0.0f), out(300);
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out.data(), out.data()};
    plugin->processReplacing(inputs, outputs, 0);
    EXPECT_TRUE(plugin->log().midiOut.empty());
    plugin->processReplacing(inputs, outputs, 300);
    ASSERT_EQ(plugin->log().midiOut.size(), 249u);
    for (std::size_t k = 1; k < 249; ++k) {
        EXPECT_LE(plugin->log().midiOut[k - 1].deltaFrames, plugin->log().midiOut[k].deltaFrames)
            << "heard back in the order of their frames, " << k;
    }
    plugin->log().clear();
    plugin->sendEvents(std::vector<VstMidiEvent>(249, tbhost::PluginInstance::midiEvent(0xB0, 1, 2, 299)));
    plugin->processReplacing(inputs, outputs, 300);
    EXPECT_EQ(plugin->log().midiOut.size(), 249u) << "every record was free again";
}

}  // namespace
}  // namespace tbtest
