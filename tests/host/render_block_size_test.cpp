// tonebird-host render plays the block-size song (block_size_song.h) the same,
// bit for bit, at every block size, with its blocks cut at the events and
// with whole blocks that carry the events inside them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "block_size_song.h"
#include "render_cli_fixture.h"

namespace tbhost {
namespace {

class RenderBlockSizes : public RenderCliTest {
protected:
    // The song rendered to 32-bit floats; empty (with a failure) when the
    // host failed.
    std::vector<float> renderSong(int blockSize, bool split) {
        const std::string name = "b" + std::to_string(blockSize) + (split ? "" : "-whole") + ".wav";
        std::vector<std::string> args = {TONEBIRD_PLUGIN_PATH, song, output(name),
                                         "--bits", "32f", "--tail", "0", "--program-changes",
                                         "-q", "--block", std::to_string(blockSize)};
        if (!split) args.push_back("--no-split");
        tbtest::ProgramResult run = render(args);
        EXPECT_EQ(run.status, 0) << run.err;
        SoundFile sound;
        if (!readSoundFile(output(name), &sound) || sound.channels.size() != 2) {
            ADD_FAILURE() << "no stereo output in " << name;
            return {};
        }
        EXPECT_EQ(sound.channels[0], sound.channels[1]) << "both outputs carry the one signal";
        return sound.channels[0];
    }

    std::string song;
};

// Names the first frame where two renders differ.
::testing::AssertionResult sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) {
        return ::testing::AssertionFailure() << a.size() << " frames against " << b.size();
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
            return ::testing::AssertionFailure()
                   << "frame " << i << ": " << a[i] << " against " << b[i];
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(RenderBlockSizes, EveryBlockSizeSplitOrWholeGivesTheSameBits) {
    for (int size : tbtest::testedBlockSizes()) {
        ASSERT_LE(tbtest::mostMessagesInABlock(size), tbtest::kMaxEventsPerBlock)
            << "the song fits the instrument's queue at blocks of " << size;
    }
    const std::vector<std::uint8_t> bytes = tbtest::blockSizeSongFile();
    song = input("song.mid", smf::Bytes(bytes.begin(), bytes.end()));

    const std::vector<float> reference = renderSong(1, true);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(tbtest::kSongFrames));
    // Every program sounds in its part of the song.
    for (int k = 0; k < tbtest::kSongPrograms; ++k) {
        float peak = 0.0f;
        for (std::int64_t i = k * tbtest::kCommonBoundary; i < (k + 1) * tbtest::kCommonBoundary; ++i) {
            peak = std::max(peak, std::fabs(reference[static_cast<std::size_t>(i)]));
        }
        EXPECT_GT(peak, 0.01f) << "program " << k;
    }
    for (int size : tbtest::testedBlockSizes()) {
        for (bool split : {true, false}) {
            if (size == 1 && split) continue;
            SCOPED_TRACE("blocks of " + std::to_string(size) + (split ? ", split" : ", whole"));
            EXPECT_TRUE(sameBits(renderSong(size, split), reference));
        }
    }
}

}  // namespace
}  // namespace tbhost
