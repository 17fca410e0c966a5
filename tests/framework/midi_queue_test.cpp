// MIDI input through the host interface: events are queued by effProcessEvents,
// delivered before the first frame of the next block and, with the framework's
// default handlers, sent straight back to the host.
#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "plugin_fixture.h"

namespace tbtest {
namespace {

// Checks how MIDI events travel from the host's list through the plug-in's queue and back to the
// host. Each test queues events with sendEvents, renders a block of silence to have them
// delivered, and reads what the default handlers sent back from the host's log. That log grows
// from block to block until it is cleared, so counts after a second block include the first one's
// echoes. The tests cover the queue's limit of 249 records, blocks without frames, events that
// reach no handler and the bytes each kind of message comes back with.
class MidiQueue : public GenericPluginTest {
protected:
    // Runs one block of silence, which delivers whatever is queued.
    void renderBlock(VstInt32 frames = 16) {
        std::vector<float> in(frames, 0.0f), outL(frames), outR(frames);
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        plugin->processReplacing(inputs, outputs, frames);
    }

    const std::vector<VstMidiEvent>& echoed() { return plugin->log().midiOut; }
};

TEST_F(MidiQueue, ThreeHundredEventsKeepTheFirst249InOrder) {
    std::vector<VstMidiEvent> events;
    for (int i = 0; i < 300; ++i) {
        // Notes repeat after 128 events, so the offset, equal to the index, tells them apart:
        // event 200 has note 72, velocity 2 and offset 200.
        events.push_back(tbhost::PluginInstance::midiEvent(0x90, i % 128, 1 + i / 128, i));
    }
    // The call answers 1 even though the last 51 events do not fit.
    EXPECT_EQ(plugin->sendEvents(events), 1);
    EXPECT_TRUE(echoed().empty()) << "nothing is delivered before the block";
    renderBlock(256);  // every kept offset lies inside the block
    ASSERT_EQ(echoed().size(), 249u);
    for (int i = 0; i < 249; ++i) {
        EXPECT_EQ(static_cast<unsigned char>(echoed()[i].midiData[1]), i % 128) << i;
        EXPECT_EQ(echoed()[i].deltaFrames, i) << i;
    }
    // The queue is empty again and takes a full load.
    plugin->log().clear();
    plugin->sendEvents(std::vector<VstMidiEvent>(249, tbhost::PluginInstance::midiEvent(0xB0, 1, 2)));
    renderBlock();
    EXPECT_EQ(echoed().size(), 249u);
}

TEST_F(MidiQueue, SeveralListsBeforeOneBlockWaitTogether) {
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 60, 100)});
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 62, 100),
                        tbhost::PluginInstance::midiEvent(0x80, 60, 0)});
    renderBlock();
    ASSERT_EQ(echoed().size(), 3u);
    EXPECT_EQ(static_cast<unsigned char>(echoed()[0].midiData[1]), 60);
    EXPECT_EQ(static_cast<unsigned char>(echoed()[1].midiData[1]), 62);
    // The cast matters where char is signed: there 0x80 would read as -128 and not match.
    EXPECT_EQ(static_cast<unsigned char>(echoed()[2].midiData[0]), 0x80);
}

TEST_F(MidiQueue, EmptyBlockKeepsEventsForTheNext) {
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 64, 90)});
    // With no frames there is no frame to deliver at, so the event must stay queued.
    renderBlock(0);
    EXPECT_TRUE(echoed().empty());
    renderBlock(1);
    EXPECT_EQ(echoed().size(), 1u);
    // The log was not cleared, so a second delivery would make this count 2.
    renderBlock(8);
    EXPECT_EQ(echoed().size(), 1u) << "each event is delivered once";
}

TEST_F(MidiQueue, SystemMessagesReachNoHandlerAndFreeTheirRecord) {
    // Exactly a full queue: with fewer events, the later note could find a free record even if
    // these had kept theirs.
    std::vector<VstMidiEvent> clocks(249, tbhost::PluginInstance::midiEvent(0xF8, 0, 0));
    plugin->sendEvents(clocks);
    renderBlock();
    EXPECT_TRUE(echoed().empty());
    // Had the records stayed taken, this note would be dropped.
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x91, 70, 80)});
    renderBlock();
    ASSERT_EQ(echoed().size(), 1u);
    EXPECT_EQ(static_cast<unsigned char>(echoed()[0].midiData[0]), 0x91);
}

TEST_F(MidiQueue, StrayDataByteAsStatusIsIgnored) {
    // 0x45 has its top bit clear, which marks a data byte in MIDI, not a status.
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x45, 1, 2)});
    renderBlock();
    EXPECT_TRUE(echoed().empty());
}

TEST_F(MidiQueue, NonMidiEventsAreSkipped) {
    VstEvent sysex{};
    sysex.type = kVstSysExType;
    sysex.byteSize = sizeof(VstEvent);
    VstMidiEvent note = tbhost::PluginInstance::midiEvent(0x90, 61, 33);
    // The skipped event comes first and a null pointer last, so the note between them is heard
    // only if skipping one entry does not end the list.
    EXPECT_EQ(plugin->sendEventPointers({&sysex, reinterpret_cast<VstEvent*>(&note), nullptr}), 1);
    renderBlock();
    ASSERT_EQ(echoed().size(), 1u);
    EXPECT_EQ(static_cast<unsigned char>(echoed()[0].midiData[1]), 61);
}

struct EchoCase {
    const char* kind;
    unsigned char status, data1, data2;
    unsigned char echoStatus, echoData1, echoData2;
};

std::ostream& operator<<(std::ostream& os, const EchoCase& c) { return os << c.kind; }

class MidiEcho : public MidiQueue, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(MidiEcho, DefaultHandlerSendsTheMessageBack) {
    const EchoCase& c = GetParam();
    // Offset 7 lies inside the default block of 16 frames and must come back unchanged.
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(c.status, c.data1, c.data2, 7)});
    renderBlock();
    ASSERT_EQ(echoed().size(), 1u) << c.kind;
    const VstMidiEvent& out = echoed()[0];
    EXPECT_EQ(out.type, kVstMidiType);
    EXPECT_EQ(static_cast<unsigned char>(out.midiData[0]), c.echoStatus) << c.kind;
    EXPECT_EQ(static_cast<unsigned char>(out.midiData[1]), c.echoData1) << c.kind;
    EXPECT_EQ(static_cast<unsigned char>(out.midiData[2]), c.echoData2) << c.kind;
    EXPECT_EQ(out.deltaFrames, 7) << c.kind;
    for (VstInt32 i = 0; i < 12; ++i) {
        EXPECT_EQ(plugin->getParameter(i), 0.0f) << "no message moves a parameter";
    }
    EXPECT_EQ(plugin->program(), 0) << "program change does not select a program";
}

// Data bytes come back with their top bit cleared: 0xBC becomes 0x3C. That happens before velocity
// is tested for zero, so 0x90 with velocity 0x80 returns as note off, 0x80 with velocity 0. Kinds
// with one data byte return 0 as the second, whatever was sent: 77 becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MidiEcho,
    ::testing::Values(
        EchoCase{"note on", 0x93, 60, 100, 0x93, 60, 100},
        EchoCase{"note on velocity 0", 0x92, 60, 0, 0x82, 60, 0},
        EchoCase{"note off", 0x80, 61, 64, 0x80, 61, 64},
        EchoCase{"poly aftertouch", 0xA4, 62, 30, 0xA4, 62, 30},
        EchoCase{"control change", 0xB5, 7, 99, 0xB5, 7, 99},
        EchoCase{"program change", 0xC6, 5, 77, 0xC6, 5, 0},
        EchoCase{"channel aftertouch", 0xD7, 40, 77, 0xD7, 40, 0},
        EchoCase{"pitch bend", 0xEF, 0x12, 0x40, 0xEF, 0x12, 0x40},
        EchoCase{"high data bits", 0x90, 0xBC, 0xFF, 0x90, 0x3C, 0x7F},
        EchoCase{"velocity 0x80 is 0", 0x90, 60, 0x80, 0x80, 60, 0}));

TEST_F(MidiQueue, EchoIsOneEventListPerMessage) {
    int lists = 0;
    plugin->onCallback = [&lists](tbhost::PluginInstance&, const tbhost::HostCall& call) {
        if (call.opcode == audioMasterProcessEvents) {
            ++lists;
        }
    };
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 60, 1),
                        tbhost::PluginInstance::midiEvent(0x90, 61, 1)});
    renderBlock();
    // Both notes in one shared list would give 1 here and still 2 messages in the log.
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(echoed().size(), 2u);
}

TEST_F(MidiQueue, HostOffsetThatLooksLikeAFreeMarkIsNotLost) {
    // -99 marks a free record; a host event carrying it must still be kept.
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 50, 1, -99)});
    // Sent as a separate list, after the first is stored: if that record passed for free, this
    // note could take its place and one echo would be missing.
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 51, 1, 0)});
    renderBlock();
    ASSERT_EQ(echoed().size(), 2u);
    // Offset -99 lies outside the block, so the note is delivered at the first frame, ahead of the
    // one queued later for frame 0.
    EXPECT_EQ(static_cast<unsigned char>(echoed()[0].midiData[1]), 50);
    EXPECT_EQ(static_cast<unsigned char>(echoed()[1].midiData[1]), 51);
}

}  // namespace
}  // namespace tbtest
