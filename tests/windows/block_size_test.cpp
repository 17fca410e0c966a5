// tonebird-host.exe render under wine plays the block-size song
// (block_size_song.h) through the Windows DLL with the same bits at every
// block size, split and whole, as the Linux build plays it a frame at a time.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block_size_song.h"
#include "windows_build.h"

namespace tbwin {
namespace {

// The first channel of a stereo float file whose channels are equal; empty
// (with a failure) otherwise.
std::vector<float> monoOf(const std::string& path) {
    // libsndfile expects the format field to be zero when it opens a file for reading, so the
    // struct is cleared first.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr || info.channels != 2) {
        // A file that opened but is not stereo still has to be closed before the early return.
        if (file != nullptr) sf_close(file);
        ADD_FAILURE() << "no stereo file at " << path;
        return {};
    }
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * 2);
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    // ASSERT cannot be used in a function that returns a value. After a short read the loop covers
    // only the frames that arrived, so the result is also too short to match a full reference.
    EXPECT_EQ(read, info.frames);
    std::vector<float> left;
    for (sf_count_t i = 0; i < read; ++i) {
        const float l = interleaved[static_cast<std::size_t>(2 * i)];
        EXPECT_EQ(std::memcmp(&l, &interleaved[static_cast<std::size_t>(2 * i + 1)], sizeof l), 0);
        left.push_back(l);
    }
    return left;
}

::testing::AssertionResult sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    // Lengths come first: the loop below indexes both vectors by the size of a, and the empty
    // result of a failed monoOf is reported as a length mismatch.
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

class WindowsBlockSizes : public ::testing::TestWithParam<WindowsBuild> {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array, and the folder name
        // is copied from it only afterwards.
        char pattern[] = "/tmp/tonebird-windows-blocks-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        song = folder + "/song.mid";
        const std::vector<std::uint8_t> bytes = tbtest::blockSizeSongFile();
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // a host process opens the song.
        std::ofstream(song, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Both hosts get their options from here, so only the block size and splitting can differ
    // between two renders. Output as 32-bit float keeps the samples from being rounded to
    // integers.
    static std::vector<std::string> options(int blockSize, bool split) {
        std::vector<std::string> words = {"--bits", "32f", "--tail", "0", "--program-changes",
                                          "-q", "--block", std::to_string(blockSize)};
        if (!split) words.push_back("--no-split");
        return words;
    }

    std::string folder;
    std::string song;
};

TEST_P(WindowsBlockSizes, EveryBlockSizeSplitOrWholeGivesTheLinuxBits) {
    const std::string linuxOutput = folder + "/linux.wav";
    std::vector<std::string> linuxArgs = {TONEBIRD_HOST_PATH, "render", TONEBIRD_PLUGIN_PATH, song,
                                          linuxOutput};
    // Blocks of one frame put every event at the start of a block, which makes this render the
    // reference.
    for (const std::string& word : options(1, true)) linuxArgs.push_back(word);
    CommandResult linux = runCommand(linuxArgs);
    ASSERT_EQ(linux.status, 0) << linux.errors;
    const std::vector<float> reference = monoOf(linuxOutput);
    // Checks the length before the loop, so that an empty or cut-off reference cannot be matched
    // by equally short output.
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(tbtest::kSongFrames));

    for (int size : tbtest::testedBlockSizes()) {
        for (bool split : {true, false}) {
            SCOPED_TRACE("blocks of " + std::to_string(size) + (split ? ", split" : ", whole"));
            const std::string output = folder + "/windows.wav";
            // The program under wine needs Windows forms of the paths, while monoOf reads the same
            // output file by its Linux path.
            std::vector<std::string> args = {"render", windowsPath(GetParam().plugin),
                                             windowsPath(song), windowsPath(output)};
            for (const std::string& word : options(size, split)) args.push_back(word);
            CommandResult windows = runUnderWine(GetParam().host, args);
            ASSERT_EQ(windows.status, 0) << windows.errors << windows.output;
            EXPECT_TRUE(sameBits(monoOf(output), reference));
            // Without this, a run that wrote nothing would be compared with the file of the run
            // before it.
            std::filesystem::remove(output);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, WindowsBlockSizes, ::testing::ValuesIn(windowsBuilds()),
                         [](const auto& info) { return buildName(info.param); });

}  // namespace
}  // namespace tbwin
