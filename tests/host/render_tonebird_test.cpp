// The instrument itself rendered by tonebird-host: exact length, both channels
// alike, notes sounding within one block of their frame.
#include <gtest/gtest.h>

#include "render_cli_fixture.h"

namespace tbhost {
namespace {

// The parameter is the block size in frames. RenderCliTest already brings the test base class, so
// only the parameter interface is added to it.
class TonebirdRender : public RenderCliTest, public testing::WithParamInterface<int> {};

TEST_P(TonebirdRender, NotesSoundWithinABlockOnBothChannelsAlike) {
    const int block = GetParam();
    // On at tick 250 (0.260417 s: frame 11484.375), off at tick 720 (frame 33075).
    std::string midi = input("note.mid", notesFile({{250, 720}}, 69));
    // Float output avoids integer rounding and dither, so the exact comparison of the channels
    // below sees the samples as rendered.
    tbtest::ProgramResult result =
        render({TONEBIRD_PLUGIN_PATH, midi, output("note.wav"), "--program", "Simple Whistle",
                "--tail", "1", "--block", std::to_string(block), "--bits", "32f"});
    ASSERT_EQ(result.status, 0) << result.err;
    SoundFile sound;
    ASSERT_TRUE(readSoundFile(output("note.wav"), &sound));
    EXPECT_EQ(sound.info.channels, 2);
    // The note ends at frame 33075, which itself counts as a frame, and the one-second tail adds
    // 44100.
    EXPECT_EQ(sound.info.frames, 33075 + 1 + 44100);
    EXPECT_EQ(sound.channels[0], sound.channels[1]) << "left and right differ";
    std::int64_t onset = firstSoundAt(sound.channels[0]);
    ASSERT_GE(onset, 0) << "silent";
    // The bound tightens with the block size: at 32 the first sound must lie in frames 11453 to
    // 11515.
    EXPECT_LT(std::llabs(onset - 11484), block) << "first sound at frame " << onset;
}

// The lambda names the cases Block512 and Block32. Test names must be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BlockSizes, TonebirdRender, testing::Values(512, 32),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Block" + std::to_string(info.param);
                         });

TEST_F(RenderCliTest, TonebirdProgramsAreFoundByNameAsByIndex) {
    std::string midi = input("kick.mid", notesFile({{0, 240}, {480, 720}}));
    // The three renders share notes and tail, so only the chosen program can make their samples
    // differ.
    tbtest::ProgramResult byName = render({TONEBIRD_PLUGIN_PATH, midi, output("name.wav"),
                                           "--program", "kick drum", "--tail", "0.5"});
    tbtest::ProgramResult byIndex = render(
        {TONEBIRD_PLUGIN_PATH, midi, output("index.wav"), "--program", "6", "--tail", "0.5"});
    tbtest::ProgramResult other = render(
        {TONEBIRD_PLUGIN_PATH, midi, output("other.wav"), "--program", "Cute", "--tail", "0.5"});
    ASSERT_EQ(byName.status, 0) << byName.err;
    ASSERT_EQ(byIndex.status, 0) << byIndex.err;
    ASSERT_EQ(other.status, 0) << other.err;
    SoundFile name, index, cute;
    ASSERT_TRUE(readSoundFile(output("name.wav"), &name));
    ASSERT_TRUE(readSoundFile(output("index.wav"), &index));
    ASSERT_TRUE(readSoundFile(output("other.wav"), &cute));
    // Exact equality also needs the render to repeat itself sample for sample from one run to the
    // next.
    EXPECT_EQ(name.channels, index.channels);
    // Without this, a host that ignored --program would pass the comparison above.
    EXPECT_NE(name.channels, cute.channels);
    // Two silent files would be equal as well.
    ASSERT_GE(firstSoundAt(name.channels[0]), 0) << "silent";
}

}  // namespace
}  // namespace tbhost
