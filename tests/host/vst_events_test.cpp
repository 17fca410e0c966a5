// The host side's event records: MIDI events as a host fills them, and the
// VstEvents list laid out in a reusable block.
#include <gtest/gtest.h>

#include <vector>

#include "vst_events.h"

namespace tbhost {
namespace {

// Covers both forms of midiEvent: a byte array with its length and an optional frame, and three
// separate bytes with a frame.
TEST(VstEvents, AMidiEventHasTypeSizeFrameAndAtMostThreeBytes) {
    const unsigned char bytes[] = {0x92, 60, 100, 0x55};
    const VstMidiEvent event = midiEvent(bytes, 4, 17);
    EXPECT_EQ(event.type, kVstMidiType);
    EXPECT_EQ(event.byteSize, static_cast<VstInt32>(sizeof(VstMidiEvent)));
    EXPECT_EQ(event.deltaFrames, 17);
    // The cast is needed where char is signed: 0x92 would read back as a negative number and never
    // equal 146.
    EXPECT_EQ(static_cast<unsigned char>(event.midiData[0]), 0x92);
    EXPECT_EQ(event.midiData[1], 60);
    EXPECT_EQ(event.midiData[2], 100);
    EXPECT_EQ(event.midiData[3], 0) << "a fourth byte is not MIDI data";
    // The array still holds 100 at index 2, so the zero expected below shows that the length, not
    // the array, decides what is copied.
    const VstMidiEvent two = midiEvent(bytes, 2);
    EXPECT_EQ(two.midiData[2], 0);
    EXPECT_EQ(two.deltaFrames, 0);
    const VstMidiEvent three = midiEvent(0xE0, 1, 64, 5);
    EXPECT_EQ(static_cast<unsigned char>(three.midiData[0]), 0xE0);
    EXPECT_EQ(three.midiData[2], 64);
    EXPECT_EQ(three.deltaFrames, 5);
}

// The order of the counts matters: 0 starts from an empty block, 40 makes it grow, and 5 then has
// to fit in what 40 left. The list pointer is taken anew each round because a growing vector may
// move its storage.
TEST(VstEvents, ListsOfEveryLengthPointAtTheirEventsAndReuseTheBlock) {
    std::vector<VstMidiEvent> events(40, midiEvent(0x90, 60, 1));
    std::vector<unsigned char> block;
    for (std::size_t count : {0u, 1u, 2u, 3u, 40u, 5u}) {
        SCOPED_TRACE(count);
        const std::size_t before = block.size();
        VstEvents* list = layOutEventList(
            block, count, [&](std::size_t i) { return reinterpret_cast<VstEvent*>(&events[i]); });
        ASSERT_EQ(reinterpret_cast<unsigned char*>(list), block.data());
        EXPECT_EQ(list->numEvents, static_cast<VstInt32>(count));
        EXPECT_EQ(list->reserved, 0);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(list->events[i], reinterpret_cast<VstEvent*>(&events[i])) << i;
        }
        // Room for the header's two pointers and every one past them.
        EXPECT_GE(block.size(), sizeof(VstEvents) + (count > 2 ? count - 2 : 0) * sizeof(VstEvent*));
        if (count == 5) {
            EXPECT_EQ(block.size(), before) << "a shorter list reuses the block as it is";
        }
    }
}

}  // namespace
}  // namespace tbhost
