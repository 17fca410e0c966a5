// Sound files appear whole or not at all.
#include "audio_file_writer.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <filesystem>

namespace tbhost {
namespace {

namespace fs = std::filesystem;

class AudioFileWriterTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("audio_writer_test_" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path folder;
};

TEST_F(AudioFileWriterTest, CommittedAudioReadsBackInItsFormat) {
    struct Case {
        const char* name;
        AudioFormat format;
        int sndfileFormat;
    };
    const Case cases[] = {
        // RF64 that fell back to RIFF: a WAVE file with the extensible format header.
        {"a.wav", {AudioFileType::Wav, SampleEncoding::Pcm16}, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
        {"b.wav", {AudioFileType::Wav, SampleEncoding::Pcm24}, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
        {"c.wav", {AudioFileType::Wav, SampleEncoding::Float32}, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
        {"d.flac", {AudioFileType::Flac, SampleEncoding::Pcm16}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"e.flac", {AudioFileType::Flac, SampleEncoding::Pcm24}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    };
    const float left[] = {0.0f, 0.5f, -0.5f, 1.5f, -1.5f};  // beyond full scale: clipped
    const float right[] = {0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
    const float* channels[] = {left, right};
    for (const Case& c : cases) {
        std::string path = (folder / c.name).string();
        std::string error;
        auto writer = AudioFileWriter::create(path, c.format, 2, 48000, &error);
        ASSERT_TRUE(writer) << error;
        EXPECT_FALSE(fs::exists(path));
        ASSERT_TRUE(writer->write(channels, 5));
        ASSERT_TRUE(writer->commit()) << writer->error();
        EXPECT_FALSE(fs::exists(writer->temporaryPath()));

        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(info.format, c.sndfileFormat) << c.name;
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.samplerate, 48000);
        ASSERT_EQ(info.frames, 5);
        float frames[10];
        sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        ASSERT_EQ(sf_readf_float(file, frames, 5), 5);
        sf_close(file);
        bool isFloat = c.format.encoding == SampleEncoding::Float32;
        for (int i = 0; i < 5; ++i) {
            float expected = isFloat ? left[i] : std::max(-1.0f, std::min(left[i], 1.0f));
            EXPECT_NEAR(frames[2 * i], expected, 1e-4) << c.name << " frame " << i;
            EXPECT_NEAR(frames[2 * i + 1], right[i], 1e-4) << c.name << " frame " << i;
        }
    }
}

TEST_F(AudioFileWriterTest, TheTemporaryFileSitsHiddenBesideTheOutput) {
    std::string path = (folder / "out.wav").string();
    std::string error;
    auto writer = AudioFileWriter::create(path, {}, 1, 44100, &error);
    ASSERT_TRUE(writer) << error;
    fs::path temporary(writer->temporaryPath());
    EXPECT_EQ(temporary.parent_path(), folder);
    EXPECT_EQ(temporary.filename().string().rfind(".out.wav.", 0), 0u);
    EXPECT_TRUE(fs::exists(temporary));
}

TEST_F(AudioFileWriterTest, AnUncommittedFileLeavesNothingBehind) {
    std::string path = (folder / "out.flac").string();
    std::string error;
    {
        auto writer = AudioFileWriter::create(path, {AudioFileType::Flac, SampleEncoding::Pcm16}, 2,
                                              44100, &error);
        ASSERT_TRUE(writer) << error;
        const float silence[4] = {};
        const float* channels[] = {silence, silence};
        writer->write(channels, 4);
    }
    EXPECT_TRUE(filesInFolder().empty());
}

TEST_F(AudioFileWriterTest, AnUnwritablePlaceIsReported) {
    std::string error;
    std::string missing = (folder / "no such folder" / "out.wav").string();
    EXPECT_FALSE(AudioFileWriter::create(missing, {}, 2, 44100, &error));
    EXPECT_EQ(error, "cannot write '" + missing + "': No such file or directory");
    fs::create_directory(folder / "taken.wav");
    std::string directory = (folder / "taken.wav").string();
    EXPECT_FALSE(AudioFileWriter::create(directory, {}, 2, 44100, &error));
    EXPECT_EQ(error, "cannot write '" + directory + "': Is a directory");
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"taken.wav"});
}

TEST(AudioFileNames, TheExtensionNamesTheContainer) {
    AudioFileType type = AudioFileType::Flac;
    EXPECT_TRUE(audioFileTypeFor("x/song.WAV", &type));
    EXPECT_EQ(type, AudioFileType::Wav);
    EXPECT_TRUE(audioFileTypeFor("song.flac", &type));
    EXPECT_EQ(type, AudioFileType::Flac);
    EXPECT_FALSE(audioFileTypeFor("song.mp3", &type));
    EXPECT_FALSE(audioFileTypeFor("folder.wav/song", &type));
    EXPECT_FALSE(canEncode(AudioFileType::Flac, SampleEncoding::Float32));
    EXPECT_TRUE(canEncode(AudioFileType::Wav, SampleEncoding::Float32));
}

}  // namespace
}  // namespace tbhost
