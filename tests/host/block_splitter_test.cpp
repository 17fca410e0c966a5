// Handing messages to the plug-in block by block, at their frame in the block.
#include "block_splitter.h"

#include <gtest/gtest.h>

#include "offline_renderer.h"

namespace tbhost {
namespace {

// Checks how BlockSplitter hands time-stamped messages to a plug-in block by block, and how
// renderLength sizes the render that holds them. The deliver helper walks a render from frame 0 in
// consecutive blocks and notes, for each event, the block it came in and its offset there; most
// tests compare that record with a list worked out by hand. One VstEventList serves all the blocks
// of a walk, so each take has to replace what the one before left in it.
constexpr VstInt32 kBlock = 512;

TimedMessage noteOn(std::int64_t frame, std::uint8_t note) {
    TimedMessage message;
    message.frame = frame;
    // 0x90 is a note-on for the first MIDI channel; the velocity of 100 keeps it from reading as a
    // note-off, which a velocity of 0 would mean.
    message.bytes[0] = 0x90;
    message.bytes[1] = note;
    message.bytes[2] = 100;
    message.size = 3;
    return message;
}

struct Delivered {
    std::int64_t blockStart;
    int note;
    VstInt32 deltaFrames;
    bool operator==(const Delivered& other) const {
        return blockStart == other.blockStart && note == other.note &&
               deltaFrames == other.deltaFrames;
    }
};

// Lets GoogleTest print a readable record when two lists differ; it has to stand in the namespace
// of Delivered to be found.
std::ostream& operator<<(std::ostream& out, const Delivered& d) {
    return out << "{block " << d.blockStart << ", note " << d.note << ", delta " << d.deltaFrames
               << "}";
}

// Walks the whole render as the renderer does and records every delivery.
std::vector<Delivered> deliver(const std::vector<TimedMessage>& messages, std::int64_t totalFrames,
                               VstInt32 blockSize) {
    BlockSplitter splitter(messages);
    VstEventList events;
    std::vector<Delivered> delivered;
    for (std::int64_t start = 0; start < totalFrames; start += blockSize) {
        // The last block may be short: with 1501 frames in blocks of 512, the block at 1024 gets
        // 477. The subtraction is done in 64 bits, and only the result, never above blockSize, is
        // narrowed.
        auto frames = static_cast<VstInt32>(std::min<std::int64_t>(blockSize, totalFrames - start));
        splitter.take(start, frames, events);
        for (std::size_t i = 0; i < events.size(); ++i) {
            // An offset counts from the block's start, so it must stay below the frames of this
            // very block, not just below the full block size.
            EXPECT_LT(events[i].deltaFrames, frames);
            delivered.push_back({start, events[i].midiData[1], events[i].deltaFrames});
        }
    }
    EXPECT_TRUE(splitter.finished());
    return delivered;
}

TEST(BlockSplitter, EventsAtTheEdgesOfABlockGoWithTheBlockHoldingTheirFrame) {
    // Frames 511 and 512 straddle the first boundary: the one is offset 511 of block 0, the other
    // offset 0 of block 512. The walk also covers an empty block, the one at 1536.
    std::vector<TimedMessage> messages = {noteOn(0, 1), noteOn(511, 2), noteOn(512, 3),
                                          noteOn(1023, 4), noteOn(1024, 5)};
    EXPECT_EQ(
        deliver(messages, 2048, kBlock),
        (std::vector<Delivered>{{0, 1, 0}, {0, 2, 511}, {512, 3, 0}, {512, 4, 511}, {1024, 5, 0}}));
}

TEST(BlockSplitter, ManyEventsOfOneBlockComeInOneListInTheirOrder) {
    std::vector<TimedMessage> messages;
    for (int i = 0; i < 300; ++i) {
        // A hundred events share each of the frames 700, 701 and 702, offsets 188 to 190 of the
        // block at 512. The running note number shows whether events of equal frame keep their
        // order, and the modulo holds it within MIDI's 0 to 127.
        messages.push_back(noteOn(700 + i / 100, static_cast<std::uint8_t>(i % 128)));
    }
    std::vector<Delivered> delivered = deliver(messages, 1024, kBlock);
    ASSERT_EQ(delivered.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(delivered[i], (Delivered{512, i % 128, 188 + i / 100})) << i;
    }
}

TEST(BlockSplitter, AnEventAtTheLastFrameOfTheRenderReachesTheShortLastBlock) {
    std::vector<TimedMessage> messages = {noteOn(100, 1), noteOn(1500, 2)};
    std::int64_t total = renderLength(messages, 0);
    EXPECT_EQ(total, 1501);  // up to and including the last event's frame
    // Frame 1500 is offset 1500 - 1024 = 476, the last of the 477 frames in the final block. A
    // render one frame shorter would end before the event.
    EXPECT_EQ(deliver(messages, total, kBlock),
              (std::vector<Delivered>{{0, 1, 100}, {1024, 2, 476}}));
}

TEST(BlockSplitter, SmallBlocksGiveFinerPositions) {
    std::vector<TimedMessage> messages = {noteOn(31, 1), noteOn(32, 2), noteOn(100, 3)};
    EXPECT_EQ(deliver(messages, 128, 32),
              (std::vector<Delivered>{{0, 1, 31}, {32, 2, 0}, {96, 3, 4}}));
}

TEST(BlockSplitter, TheListIsAVstEventsOfMidiRecords) {
    TimedMessage program;
    program.frame = 5;
    program.bytes[0] = 0xC3;
    program.bytes[1] = 9;
    program.size = 2;
    std::vector<TimedMessage> messages = {noteOn(3, 60), program};
    BlockSplitter splitter(messages);
    VstEventList events;
    splitter.take(0, kBlock, events);
    VstEvents* list = events.list();
    ASSERT_EQ(list->numEvents, 2);
    VstEvent** pointers = list->events;
    auto* first = reinterpret_cast<VstMidiEvent*>(pointers[0]);
    auto* second = reinterpret_cast<VstMidiEvent*>(pointers[1]);
    EXPECT_EQ(first->type, kVstMidiType);
    EXPECT_EQ(first->byteSize, static_cast<VstInt32>(sizeof(VstMidiEvent)));
    EXPECT_EQ(first->deltaFrames, 3);
    // midiData holds plain char, which is signed on many platforms; without the cast 0x90 would
    // compare as -112.
    EXPECT_EQ(static_cast<unsigned char>(first->midiData[0]), 0x90);
    EXPECT_EQ(first->midiData[1], 60);
    EXPECT_EQ(first->midiData[2], 100);
    EXPECT_EQ(second->deltaFrames, 5);
    EXPECT_EQ(static_cast<unsigned char>(second->midiData[0]), 0xC3);
    EXPECT_EQ(second->midiData[1], 9);
    // A program change has two bytes, and the unused third one must be zero in the record.
    EXPECT_EQ(second->midiData[2], 0);
    // The same list goes in again for a block without messages: its count must fall to 0, not stay
    // at the earlier 2.
    splitter.take(kBlock, kBlock, events);
    EXPECT_EQ(events.list()->numEvents, 0);
}

TEST(RenderLength, CoversTheLastEventThenTheTail) {
    EXPECT_EQ(renderLength({noteOn(0, 1), noteOn(44100, 2)}, 88200), 44100 + 1 + 88200);
    // Without messages there is no last frame to include, so the extra 1 is absent and the tail
    // alone remains.
    EXPECT_EQ(renderLength({}, 1000), 1000);
}

}  // namespace
}  // namespace tbhost
