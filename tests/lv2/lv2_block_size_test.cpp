// The LV2 bundle plays the block-size song (block_size_song.h) the same, bit
// for bit, in cycles of every tested size, and the same as the VST 2 library
// played a frame at a time; the MIDI it sends back keeps each event's frame.
// A program change of the song is its twelve values written to the control
// ports (and set on the VST 2 library), with two single parameters moved
// after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_size_song.h"
#include "paired_render.h"

namespace {

using namespace tblv2test;

constexpr float kRate = 44100.0f;

Song songWithParameterChanges(VstReference& vst) {
    Song song;
    song.length = static_cast<std::uint32_t>(tbtest::kSongFrames);
    for (const tbtest::SongMessage& message : tbtest::blockSizeSong()) {
        if ((message.bytes[0] & 0xF0) != 0xC0) {
            song.events.push_back({message.frame, message.bytes});
            continue;
        }
        const int program = message.bytes[1];
        const std::vector<float> values = vst.programValues(program);
        const auto frame = static_cast<std::uint32_t>(message.frame);
        for (std::size_t i = 0; i < values.size(); ++i) {
            song.changes.push_back({frame, {static_cast<int>(i), values[i]}});
        }
        // The amplitude sustain and the octave, away from the program's.
        song.changes.push_back({frame, {3, 0.125f * static_cast<float>(program % 4 + 2)}});
        song.changes.push_back({frame, {0, 0.1f * static_cast<float>(program + 1)}});
    }
    return song;
}

TEST(Lv2BlockSizes, EveryCycleSizeGivesTheBitsOfSingleFrames) {
    Lv2World world;
    ASSERT_NE(world.plugin(), nullptr) << "the bundle is not found";
    VstReference vst(kRate, 1);
    ASSERT_TRUE(vst.valid());
    const Song song = songWithParameterChanges(vst);
    vst.instance().setProgram(0);
    const Rendered reference = renderVst(vst, cyclesOf(song, {1}));

    // The MIDI sent back: every message of the song, at its own frame.
    ASSERT_EQ(reference.echoed.size(), song.events.size());
    for (std::size_t i = 0; i < song.events.size(); ++i) {
        EXPECT_EQ(reference.echoed[i].frame, song.events[i].frame) << i;
    }

    const std::vector<float> program0 = vst.programValues(0);
    for (int size : tbtest::testedBlockSizes()) {
        SCOPED_TRACE("cycles of " + std::to_string(size));
        ASSERT_LE(tbtest::mostMessagesInABlock(size), tbtest::kMaxEventsPerBlock);
        Lv2TestInstance lv2(world, kRate, size);
        ASSERT_TRUE(lv2.valid());
        for (std::uint32_t i = 0; i < tblv2::kParameterCount; ++i) {
            lv2.controls[i] = program0[i];
        }
        lv2.activate();
        EXPECT_TRUE(sameSound(renderLv2(lv2, cyclesOf(song, {static_cast<std::uint32_t>(size)})),
                              reference));
    }
}

}  // namespace
