// Sound files appear whole or not at all.
#include "audio_file_writer.h"
#include "wav_float_header.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace tbhost {
namespace {

namespace fs = std::filesystem;

// Renders known samples through AudioFileWriter and reads the finished files back, with libsndfile
// or byte by byte, to check audio, headers, levels and effects on the folder. The usual path is
// create, which opens a temporary file beside the output, then write or writeInterleaved block by
// block, then commit, after which the output is opened for reading. The fixture's folder carries
// the process id, so test processes running side by side do not meet, and it goes with all its
// contents in TearDown. Tests of the 4 GiB limit and of file names need no folder and stand
// outside the fixture.
class AudioFileWriterTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("audio_writer_test_" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Lists hidden names too, which is how a leftover temporary file shows up. It does not descend
    // into subfolders, and the order is whatever the directory gives, so callers compare against
    // at most one name; a longer list would need sorting first.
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
    // The last field is compared with the whole of info.format, so container and sample encoding
    // are both checked in one number.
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
        // Nothing may stand at the output path until commit. Each case has its own file name, so a
        // file from the case before cannot disturb this check.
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
        // Normalised reading scales integer samples to -1..1, so one table of expected values
        // serves the integer and the float files.
        sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        ASSERT_EQ(sf_readf_float(file, frames, 5), 5);
        sf_close(file);
        bool isFloat = c.format.encoding == SampleEncoding::Float32;
        for (int i = 0; i < 5; ++i) {
            // A float file keeps 1.5 as it is, while integer files clip it to 1.0. Full scale in
            // 16 bits reads back as 32767/32768, about 0.00003 below 1.0, which the tolerance of
            // 0.0001 covers.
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
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The leading dot hides the file; what follows the second dot is left open.
    EXPECT_EQ(temporary.filename().string().rfind(".out.wav.", 0), 0u);
    EXPECT_TRUE(fs::exists(temporary));
}

TEST_F(AudioFileWriterTest, AnUncommittedFileLeavesNothingBehind) {
    std::string path = (folder / "out.flac").string();
    std::string error;
    {
        // The inner scope ends the writer's life without a commit, so its destructor has to remove
        // the temporary file before the folder is listed below.
        auto writer = AudioFileWriter::create(path, {AudioFileType::Flac, SampleEncoding::Pcm16}, 2,
                                              44100, &error);
        ASSERT_TRUE(writer) << error;
        const float silence[4] = {};
        const float* channels[] = {silence, silence};
        // The result is ignored on purpose: what counts here is that audio was handed over and
        // still nothing stays behind.
        writer->write(channels, 4);
    }
    EXPECT_TRUE(filesInFolder().empty());
}

TEST_F(AudioFileWriterTest, AnUnwritablePlaceIsReported) {
    std::string error;
    std::string missing = (folder / "no such folder" / "out.wav").string();
    EXPECT_FALSE(AudioFileWriter::create(missing, {}, 2, 44100, &error));
    EXPECT_EQ(error, "cannot write '" + missing + "': No such file or directory");
    // A folder that already bears the output's name. Its parent is writable, so this refusal has
    // to come from looking at the output path itself and not from a failure to make the temporary
    // file.
    fs::create_directory(folder / "taken.wav");
    std::string directory = (folder / "taken.wav").string();
    EXPECT_FALSE(AudioFileWriter::create(directory, {}, 2, 44100, &error));
    EXPECT_EQ(error, "cannot write '" + directory + "': Is a directory");
    // Only the folder made above may remain: neither refused create leaves a temporary file.
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"taken.wav"});
}

// Integer samples are the nearest step in WAV and FLAC alike.
TEST_F(AudioFileWriterTest, WavAndFlacHoldTheSameNearestSteps) {
    // One step of a 16-bit sample, so the factors below are positions between two integer values.
    const float step = 1.0f / 32768.0f;
    const float left[] = {0.6f * step, -0.6f * step, 0.4f * step, -0.4f * step, 100.7f * step,
                          -100.7f * step, 0.99999f, -0.99999f};
    // Rounding to nearest takes 0.6 to 1 and 100.7 to 101, where cutting off the fraction would
    // give 0 and 100. 0.99999 is 32767.67 steps and would round to 32768, which a short cannot
    // hold, so it stops at 32767; the negative side does reach -32768.
    const short expected[] = {1, -1, 0, 0, 101, -101, 32767, -32768};
    constexpr int kFrames = 8;
    const float* channels[] = {left};
    for (const char* name : {"a.wav", "b.flac"}) {
        std::string path = (folder / name).string();
        AudioFormat format;
        // Only the container comes from the file name. The encoding stays at the format's default
        // of 16 bits, which is what lets both files be compared with the same shorts.
        ASSERT_TRUE(audioFileTypeFor(path, &format.type));
        std::string error;
        auto writer = AudioFileWriter::create(path, format, 1, 44100, &error);
        ASSERT_TRUE(writer) << error;
        ASSERT_TRUE(writer->write(channels, kFrames));
        ASSERT_TRUE(writer->commit());
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        short samples[kFrames] = {};
        EXPECT_EQ(sf_readf_short(file, samples, kFrames), kFrames);
        sf_close(file);
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_EQ(samples[i], expected[i]) << name << " sample " << i;
        }
    }
}

// The writer gathers blocks into large writes: a long render in odd blocks,
// planar and interleaved, with a gain change half-way, reads back sample for
// sample, in every encoding and for one to three channels.
TEST_F(AudioFileWriterTest, ALongRenderInOddBlocksReadsBackSampleForSample) {
    // An odd block length does not divide a power-of-two buffer, so blocks straddle the writer's
    // gathered writes instead of lining up with them.
    constexpr int kBlock = 509;
    constexpr int kBlocks = 400;  // about 200,000 frames, several gathered writes
    // A repeatable pattern computed from frame and channel, so the check can work out any sample
    // again without storing the render. Values stay within -0.8192..0.8192 and never clip. The
    // largest product, 203599 * 7919, is about 1.61 billion and fits an int; more than about
    // 271,000 frames would overflow it.
    const auto sampleAt = [](int frame, int channel) {
        return static_cast<float>(((frame * 7919 + channel * 104729) % 65536) - 32768) / 40000.0f;
    };
    struct Case {
        const char* name;
        SampleEncoding encoding;
        int channels;
    };
    for (const Case& c : {Case{"f1.wav", SampleEncoding::Float32, 1},
                          Case{"f2.wav", SampleEncoding::Float32, 2},
                          Case{"i3.wav", SampleEncoding::Pcm24, 3},
                          Case{"i2.flac", SampleEncoding::Pcm16, 2}}) {
        SCOPED_TRACE(c.name);
        std::string path = (folder / c.name).string();
        AudioFormat format;
        ASSERT_TRUE(audioFileTypeFor(path, &format.type));
        format.encoding = c.encoding;
        std::string error;
        auto writer = AudioFileWriter::create(path, format, c.channels, 44100, &error);
        ASSERT_TRUE(writer) << error;
        std::vector<std::vector<float>> planar(c.channels, std::vector<float>(kBlock));
        std::vector<float> interleaved(static_cast<std::size_t>(kBlock) * c.channels);
        for (int b = 0; b < kBlocks; ++b) {
            // The gain changes between two blocks, from frame 509 * 200 = 101800 on. Samples
            // handed over earlier keep the gain of 1 even if the writer still holds them in its
            // buffer, which is the point of changing it mid-run.
            if (b == kBlocks / 2) writer->setGain(0.5);
            for (int i = 0; i < kBlock; ++i) {
                for (int ch = 0; ch < c.channels; ++ch) {
                    const float value = sampleAt(b * kBlock + i, ch);
                    planar[ch][i] = value;
                    interleaved[static_cast<std::size_t>(i) * c.channels + ch] = value;
                }
            }
            // Every third block goes in interleaved and the others planar, so both ways of writing
            // must append to the same stream in the order of the calls.
            if (b % 3 == 0) {
                ASSERT_TRUE(writer->writeInterleaved(interleaved.data(), kBlock));
            } else {
                std::vector<const float*> pointers;
                for (const auto& channel : planar) pointers.push_back(channel.data());
                ASSERT_TRUE(writer->write(pointers.data(), kBlock));
            }
        }
        ASSERT_TRUE(writer->commit()) << writer->error();

        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(info.channels, c.channels);
        ASSERT_EQ(info.frames, sf_count_t{kBlock} * kBlocks);
        std::vector<float> read(static_cast<std::size_t>(info.frames) * c.channels);
        ASSERT_EQ(sf_readf_float(file, read.data(), info.frames), info.frames);
        sf_close(file);
        // The size of one integer step sets the tolerance: rounding to nearest may be off by half
        // of it, 1/65536 for 16 bits. Float samples have no step and must match to within 1e-9.
        const double step = c.encoding == SampleEncoding::Pcm16   ? 1.0 / 32768
                            : c.encoding == SampleEncoding::Pcm24 ? 1.0 / 8388608
                                                                  : 0.0;
        // Mismatches are counted and reported once; an expectation on each sample could print
        // hundreds of thousands of lines.
        int wrong = 0;
        for (int frame = 0; frame < kBlock * kBlocks; ++frame) {
            // Mirrors the setGain call above: the first 200 blocks are expected at full level, the
            // rest at half.
            const double gain = frame < kBlock * (kBlocks / 2) ? 1.0 : 0.5;
            for (int ch = 0; ch < c.channels; ++ch) {
                // The product is rounded to float before the comparison because float is what the
                // file holds or what its steps are read back as.
                const double expected = static_cast<float>(sampleAt(frame, ch) * gain);
                const double got = read[static_cast<std::size_t>(frame) * c.channels + ch];
                if (std::fabs(got - expected) > step / 2 + 1e-9) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(AudioFileWriterTest, ClippedSamplesAreCountedAfterTheGain) {
    const float left[] = {0.5f, 0.9f, -0.95f, 0.2f};
    const float* channels[] = {left};
    struct Case {
        double gain;
        std::int64_t clipped;
    };
    // With gain 2 the samples become 1.0, 1.8, -1.9 and 0.4: two are clipped, and exactly 1.0 does
    // not count. With gain 1.06 only -0.95 passes full scale, at -1.007, while 0.9 reaches 0.954.
    for (const Case& c : {Case{1.0, 0}, Case{2.0, 2}, Case{1.06, 1}}) {
        std::string error;
        SampleOptions options;
        options.gain = c.gain;
        auto writer =
            AudioFileWriter::create((folder / "c.wav").string(), {}, 1, 44100, &error, options);
        ASSERT_TRUE(writer) << error;
        ASSERT_TRUE(writer->write(channels, 4));
        // The count is read straight after the write and without a commit. The writer is destroyed
        // at the end of each pass, so the same file name serves all cases.
        EXPECT_EQ(writer->clippedSamples(), c.clipped) << "gain " << c.gain;
    }
}

// Replacing a file keeps its permissions; a symbolic link is written through
// to its target and stays a link.
TEST_F(AudioFileWriterTest, ReplacingKeepsPermissionsAndFollowsLinks) {
    fs::create_directories(folder / "elsewhere");
    auto writeOld = [](const fs::path& path) { std::ofstream(path) << "old contents"; };
    writeOld(folder / "private.wav");
    // 0640 here and 0604 below differ from each other and from the 0644 a new file gets under the
    // common umask of 022, so a mode that was not carried over, or came from the wrong file, is
    // noticed.
    fs::permissions(folder / "private.wav", fs::perms(0640));
    writeOld(folder / "elsewhere" / "target.wav");
    fs::permissions(folder / "elsewhere" / "target.wav", fs::perms(0604));
    // The link's text is relative, so it has to be resolved against the folder of the link and not
    // against the working directory of the process.
    fs::create_symlink("elsewhere/target.wav", folder / "link.wav");
    fs::create_symlink("link.wav", folder / "link-to-link.wav");
    // The target does not exist yet. Writing through the link must create it in the other folder,
    // with the permissions of a new file.
    fs::create_symlink("elsewhere/new.wav", folder / "dangling.wav");
    // POSIX can report the umask only by replacing it, so it is set to 0 and put back at once. A
    // mask of 022 makes the expected mode of a new file 0666 & ~022 = 0644.
    mode_t mask = umask(0);
    umask(mask);
    struct Case {
        const char* written;
        const char* target;  // the file that holds the audio afterwards
        unsigned mode;
    };
    const Case cases[] = {
        {"private.wav", "private.wav", 0640},
        {"link.wav", "elsewhere/target.wav", 0604},
        {"link-to-link.wav", "elsewhere/target.wav", 0604},
        {"dangling.wav", "elsewhere/new.wav", 0666 & ~mask},
        {"fresh.wav", "fresh.wav", 0666 & ~mask},
    };
    const float silence[16] = {};
    const float* channels[] = {silence};
    // The order matters a little: link-to-link.wav replaces the audio that link.wav has just put
    // into the same target, so the mode 0604 has to survive two replacements.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        std::string error;
        auto writer = AudioFileWriter::create((folder / c.written).string(), {}, 1, 44100, &error);
        ASSERT_TRUE(writer) << error;
        ASSERT_TRUE(writer->write(channels, 16));
        ASSERT_TRUE(writer->commit()) << writer->error();
        fs::path target = folder / c.target;
        SF_INFO info{};
        // The old contents are plain text that libsndfile does not open as sound, so a successful
        // open shows that the target itself was replaced.
        SNDFILE* file = sf_open(target.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << "no audio in " << target;
        sf_close(file);
        EXPECT_EQ(info.frames, 16);
        EXPECT_EQ(static_cast<unsigned>(fs::status(target).permissions()), c.mode);
        // The two names differ exactly for the links, and those must still be links after the
        // commit.
        if (std::string(c.written) != c.target) {
            EXPECT_TRUE(fs::is_symlink(folder / c.written)) << "the link was replaced";
        }
    }
    // No temporary file is left in either folder.
    EXPECT_EQ(std::count_if(fs::directory_iterator(folder / "elsewhere"), fs::directory_iterator(),
                            [](const fs::directory_entry& e) {
                                return e.path().filename().string()[0] == '.';
                            }),
              0);
}

// A sound file in memory: its first bytes kept, the rest only counted, so a
// file past 4 GiB can be written without the disk.
class HeaderOnlyFile {
public:
    // Room for the header and the first samples. Bytes past this are neither stored nor readable,
    // so checks must stay below this offset.
    static constexpr sf_count_t kKept = 4096;

    // Builds the callback table for sf_open_virtual. The lambdas capture nothing, as C function
    // pointers require, and reach the object through the user data pointer, so that pointer must
    // be this object, and it must outlive the SNDFILE, which still calls back during sf_close.
    SF_VIRTUAL_IO io() {
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* self) { return static_cast<HeaderOnlyFile*>(self)->length; };
        // Moves without checking bounds, as a real file allows: a position past the end changes no
        // length until something is written there.
        io.seek = [](sf_count_t offset, int whence, void* self) {
            auto* file = static_cast<HeaderOnlyFile*>(self);
            sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->position
                                                                           : file->length;
            file->position = base + offset;
            return file->position;
        };
        io.read = [](void* out, sf_count_t count, void* self) {
            auto* file = static_cast<HeaderOnlyFile*>(self);
            // Reading ends at the file's end or at the kept bytes, whichever comes first. With
            // 10000 bytes written, a read of 100 at position 4090 gives 6; from 4096 on it gives
            // 0, as at the end of a file.
            sf_count_t available = std::max<sf_count_t>(
                0, std::min(count, std::min(file->length, kKept) - file->position));
            std::memcpy(out, file->bytes.data() + file->position, static_cast<size_t>(available));
            file->position += available;
            return available;
        };
        io.write = [](const void* in, sf_count_t count, void* self) {
            auto* file = static_cast<HeaderOnlyFile*>(self);
            if (file->position < kKept) {
                // Only the part inside the kept range is copied: 200 bytes at position 4000 store
                // 96 and move the position to 4200. The full count is still returned, since a
                // smaller one would look like a full disk to libsndfile.
                sf_count_t kept = std::min(count, kKept - file->position);
                std::memcpy(file->bytes.data() + file->position, in, static_cast<size_t>(kept));
            }
            file->position += count;
            // The length only grows. When libsndfile goes back to rewrite the header at the front,
            // the position is small again but the file stays as long as it was.
            file->length = std::max(file->length, file->position);
            return count;
        };
        io.tell = [](void* self) { return static_cast<HeaderOnlyFile*>(self)->position; };
        return io;
    }

    // Builds the number from its highest byte down, so the bytes 10 00 00 00 in hex give 16 on any
    // machine. At most 8 bytes fit the result, and the range must lie within the kept bytes.
    std::uint64_t littleEndian(std::size_t offset, int count) const {
        std::uint64_t value = 0;
        for (int i = count - 1; i >= 0; --i) {
            value = (value << 8) | bytes[offset + static_cast<std::size_t>(i)];
        }
        return value;
    }

    std::vector<unsigned char> bytes = std::vector<unsigned char>(kKept);
    sf_count_t length = 0;
    sf_count_t position = 0;
};

// Past 4 GiB of data a RIFF header's 32-bit sizes would wrap; the writer's
// format then becomes RF64, with the true sizes in its ds64 chunk. Below that
// the same format stays plain RIFF.
TEST(AudioFileFormat, WavPast4GiBIsRf64AndBelowItRiff) {
    AudioFormat format;  // WAV, 16 bits
    constexpr sf_count_t kBlockFrames = 1 << 20;
    struct Case {
        sf_count_t frames;
        const char* magic;
    };
    // Stereo 16-bit: 4 bytes a frame; 1025 Mi frames are 4 GiB and 4 MiB.
    const Case cases[] = {{kBlockFrames, "RIFF"}, {1025 * kBlockFrames, "RF64"}};
    // One block of silence, 4 MiB, is written over and over, so the large case needs no more
    // memory than the small one.
    std::vector<short> block(static_cast<std::size_t>(kBlockFrames) * 2, 0);
    for (const Case& c : cases) {
        HeaderOnlyFile memory;
        SF_VIRTUAL_IO io = memory.io();
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = sndfileFormatFor(format);
        SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        // The writer's own settings go in after the open and before the first sample, since they
        // bear on the header that libsndfile writes ahead of the audio.
        ASSERT_TRUE(prepareSoundFile(file, format));
        for (sf_count_t done = 0; done < c.frames; done += kBlockFrames) {
            ASSERT_EQ(sf_writef_short(file, block.data(), kBlockFrames), kBlockFrames);
        }
        // Closing writes the final sizes into the header, so the kept bytes are looked at only
        // after this.
        ASSERT_EQ(sf_close(file), 0);
        // The large case holds 4,299,161,600 bytes of audio, 4 MiB more than the 4,294,967,296 at
        // which a 32-bit size wraps.
        std::uint64_t dataBytes = static_cast<std::uint64_t>(c.frames) * 4;
        EXPECT_EQ(std::string(memory.bytes.begin(), memory.bytes.begin() + 4), c.magic);
        EXPECT_EQ(std::string(memory.bytes.begin() + 8, memory.bytes.begin() + 12), "WAVE");
        if (std::string(c.magic) == "RF64") {
            ASSERT_EQ(std::string(memory.bytes.begin() + 12, memory.bytes.begin() + 16), "ds64");
            // The ds64 chunk's contents begin at byte 20 with three 64-bit numbers: the RIFF size,
            // the data size and the frame count. The RIFF size leaves out the first 8 bytes of the
            // file, here as in the plain header below.
            EXPECT_EQ(memory.littleEndian(20, 8), static_cast<std::uint64_t>(memory.length) - 8);
            EXPECT_EQ(memory.littleEndian(28, 8), dataBytes);
            EXPECT_EQ(memory.littleEndian(36, 8), static_cast<std::uint64_t>(c.frames));
        } else {
            EXPECT_EQ(memory.littleEndian(4, 4), static_cast<std::uint64_t>(memory.length) - 8);
        }
        EXPECT_GT(static_cast<std::uint64_t>(memory.length), dataBytes);
    }
}

// A float WAV file below 4 GiB: the format chunk carries its extension size
// (18 bytes, cbSize 0), PEAK gives up its room to a JUNK chunk, the audio
// starts where libsndfile put it and reads back sample for sample.
std::vector<unsigned char> readAll(const std::string& path) {
    // A file that cannot be opened gives an empty vector and no error, so callers make sure first
    // that the file was written.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

// A plain float WAV file is written without libsndfile's PEAK chunk, a
// placeholder holding its room: the finished file has every byte of one
// written the plain way (libsndfile's defaults, PEAK measured, then the header
// finished), whatever the channels, the length, and samples beyond full
// scale, NaN and infinities that a PEAK measurement would meet.
TEST_F(AudioFileWriterTest, AFloatWavFileHasTheBytesOfThePlainlyWrittenOne) {
    struct Case {
        int channels;
        int frames;
    };
    // 9 channels: more than the placeholder is made for, libsndfile's own PEAK.
    const Case cases[] = {{1, 0}, {1, 1}, {1, 70001}, {2, 3}, {2, 40000}, {3, 517}, {8, 999},
                          {9, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.frames) +
                     " frames");
        std::vector<std::vector<float>> planar(static_cast<std::size_t>(c.channels));
        std::vector<const float*> pointers;
        std::vector<float> interleaved;
        for (int ch = 0; ch < c.channels; ++ch) {
            auto& samples = planar[static_cast<std::size_t>(ch)];
            for (int i = 0; i < c.frames; ++i) {
                // Channel 0 stays within full scale; each further channel is half a unit louder,
                // so channel 1 already swings to 1.5.
                samples.push_back(std::sin(0.003f * static_cast<float>(i * (ch + 1))) *
                                  (1.0f + 0.5f * static_cast<float>(ch)));
            }
            // Needs three frames, so the shortest cases stay plain numbers. The values go into
            // every channel.
            if (c.frames > 2) {
                samples[1] = std::nanf("");
                samples[2] = -INFINITY;
            }
            pointers.push_back(samples.data());
        }
        for (int i = 0; i < c.frames; ++i) {
            for (int ch = 0; ch < c.channels; ++ch) {
                interleaved.push_back(planar[static_cast<std::size_t>(ch)][static_cast<std::size_t>(i)]);
            }
        }

        // The trailing false asks for the plain WAV container, which libsndfile reports as
        // SF_FORMAT_WAV; the cases that leave this member at its default read back as WAVEX.
        AudioFormat format{AudioFileType::Wav, SampleEncoding::Float32, false};
        const std::string path = (folder / "written.wav").string();
        std::string error;
        auto writer = AudioFileWriter::create(path, format, c.channels, 44100, &error);
        ASSERT_TRUE(writer) << error;
        // In two pieces, the second one frame (nothing written for no frames).
        const int first = c.frames > 0 ? c.frames - 1 : 0;
        if (first > 0) {
            ASSERT_TRUE(writer->write(pointers.data(), first));
        }
        std::vector<const float*> rest;
        // The same channels moved past the frames already written. With one frame, first is 0 and
        // this is the only write; with none, neither write happens and commit has to finish an
        // empty file.
        for (const float* p : pointers) rest.push_back(p + first);
        if (c.frames > first) {
            ASSERT_TRUE(writer->write(rest.data(), c.frames - first));
        }
        ASSERT_TRUE(writer->commit()) << writer->error();

        const std::string plainPath = (folder / "plain.wav").string();
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = c.channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* plain = sf_open(plainPath.c_str(), SFM_WRITE, &info);
        ASSERT_NE(plain, nullptr) << sf_strerror(nullptr);
        ASSERT_EQ(sf_writef_float(plain, interleaved.data(), c.frames), c.frames);
        ASSERT_EQ(sf_close(plain), 0);
        // Opened for update without truncating it, as the header is changed in place. This has to
        // wait for sf_close, which still writes to the header itself.
        std::FILE* finished = std::fopen(plainPath.c_str(), "r+b");
        ASSERT_NE(finished, nullptr);
        std::string reason;
        EXPECT_TRUE(addFloatFormatExtensionSize(finished, &reason)) << reason;
        // Closing flushes the C library's buffer; read before that, the file could lack the
        // changed header.
        std::fclose(finished);

        const std::vector<unsigned char> bytes = readAll(path);
        const std::vector<unsigned char> plainBytes = readAll(plainPath);
        EXPECT_EQ(bytes.size(), plainBytes.size());
        // Compared inside EXPECT_TRUE so that a failure does not print whole files; the sizes
        // above tell a wrong length from wrong contents.
        EXPECT_TRUE(bytes == plainBytes);
        // For stereo the part before the samples is 12 bytes of RIFF header, 26 of fmt, 12 of
        // fact, 30 of JUNK and 8 of data header: 88 = 72 + 8 * 2. The two bytes that fmt gains are
        // taken from the chunk in PEAK's place, so the audio does not move.
        EXPECT_EQ(bytes.size(), 72 + 8 * static_cast<std::size_t>(c.channels) +
                                    4 * static_cast<std::size_t>(c.channels * c.frames))
            << "RIFF, fmt, fact, the JUNK chunk in the PEAK chunk's room, data";
    }
}

// Writes stop at the file's 64 KiB boundaries and carry the rest to the next
// run: a float file written in blocks over several runs has every byte of
// one written the plain way (libsndfile in one call, the header finished),
// for 1 to 8 channels, blocks of many lengths, through the planar and the
// interleaved writes; its levels are those of its runs as staged (blocks
// taken while they fit in 65536 samples).
TEST_F(AudioFileWriterTest, AFloatWavFileWrittenInBlocksHasTheBytesOfThePlainOne) {
    constexpr std::size_t kRunSamples = 65536;
    const int lengths[] = {512, 509, 77, 1, 512, 3, 300, 512, 512, 5};
    for (int channels : {1, 2, 3, 5, 8}) {
        for (bool planarWrites : {true, false}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " +
                         (planarWrites ? "planar" : "interleaved"));
            const auto width = static_cast<std::size_t>(channels);
            // A little over four runs of samples at every width: stereo gives 131072 + 1234 =
            // 132306 frames, or 264612 samples, so run boundaries are crossed several times and
            // the end falls wherever the blocks leave it.
            const std::size_t totalFrames = 4 * kRunSamples / width + 1234;
            AudioFormat format{AudioFileType::Wav, SampleEncoding::Float32, false};
            const std::string path = (folder / "blocks.wav").string();
            std::string error;
            auto writer = AudioFileWriter::create(path, format, channels, 44100, &error);
            ASSERT_TRUE(writer) << error;
            std::vector<float> all;  // interleaved, as the plain file holds them
            LevelMeter expected;
            std::vector<float> run;
            // Measures a whole run in one call. The levels are compared bit for bit further down,
            // and floating-point sums depend on how samples are grouped, so the grouping here has
            // to be the writer's.
            auto closeRun = [&]() {
                expected.addSamples(run.data(), run.size());
                run.clear();
            };
            std::size_t frame = 0;
            for (std::size_t k = 0; frame < totalFrames; ++k) {
                // The last block is cut short so that the render ends at exactly totalFrames.
                const auto frames =
                    std::min<std::size_t>(static_cast<std::size_t>(lengths[k % 10]), totalFrames - frame);
                std::vector<std::vector<float>> planar(width, std::vector<float>(frames));
                std::vector<float> block;
                for (std::size_t i = 0; i < frames; ++i) {
                    for (std::size_t ch = 0; ch < width; ++ch) {
                        // Equal channels now and then, silence now and then.
                        const float value =
                            (frame + i) % 3000 < 200
                                ? 0.0f
                                : std::sin(0.002f * static_cast<float>((frame + i) * (k % 4 == 0 ? 1 : ch + 1)));
                        planar[ch][i] = value;
                        block.push_back(value);
                    }
                }
                if (planarWrites) {
                    std::vector<const float*> pointers;
                    for (const auto& samples : planar) pointers.push_back(samples.data());
                    ASSERT_TRUE(writer->write(pointers.data(), static_cast<int>(frames)));
                } else {
                    ASSERT_TRUE(writer->writeInterleaved(block.data(), frames));
                }
                // A block that does not fit closes the run before it: 65000 samples and a stereo
                // block of 1024 make 66024, so the run ends at 65000. A run filled to exactly
                // 65536 closes at once below. No block exceeds 512 * 8 = 4096 samples, so each one
                // fits an empty run.
                if (run.size() + block.size() > kRunSamples) closeRun();
                run.insert(run.end(), block.begin(), block.end());
                if (run.size() >= kRunSamples) closeRun();
                all.insert(all.end(), block.begin(), block.end());
                frame += frames;
            }
            // Measures what the last blocks left over, as the writer does by the time it has
            // committed.
            closeRun();
            ASSERT_TRUE(writer->commit()) << writer->error();

            const std::string plainPath = (folder / "plain.wav").string();
            SF_INFO info{};
            info.samplerate = 44100;
            info.channels = channels;
            info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
            SNDFILE* plain = sf_open(plainPath.c_str(), SFM_WRITE, &info);
            ASSERT_NE(plain, nullptr) << sf_strerror(nullptr);
            const auto plainFrames = static_cast<sf_count_t>(totalFrames);
            ASSERT_EQ(sf_writef_float(plain, all.data(), plainFrames), plainFrames);
            ASSERT_EQ(sf_close(plain), 0);
            std::FILE* finished = std::fopen(plainPath.c_str(), "r+b");
            ASSERT_NE(finished, nullptr);
            std::string reason;
            EXPECT_TRUE(addFloatFormatExtensionSize(finished, &reason)) << reason;
            std::fclose(finished);
            const std::vector<unsigned char> bytes = readAll(path);
            EXPECT_EQ(bytes.size(), readAll(plainPath).size());
            EXPECT_TRUE(bytes == readAll(plainPath));
            // Comparing the memory of both meters demands equal bits, not close values. It relies
            // on LevelMeter having no padding bytes that could differ; keep that in mind when
            // adding a member to it.
            EXPECT_EQ(std::memcmp(&writer->writtenLevels(), &expected, sizeof expected), 0)
                << "RMS " << writer->writtenLevels().rms() << " against " << expected.rms();
        }
    }
}

// The levels of a float file whose blocks have equal channels are measured
// from one of each pair: they have the bits of measuring every sample (the
// interleaved writes of the same frames), and the files the same bytes, with
// and without a gain, over runs that are all pairs, runs that mix them with
// other blocks, blocks of one buffer given twice, blocks of a few frames that
// end between the meter's groups of four, silent blocks and stretches, and a
// NaN.
TEST_F(AudioFileWriterTest, LevelsOfEqualChannelsHaveTheBitsOfAllSamples) {
    struct Block {
        int frames;
        int kind;  // 0 equal buffers, 1 one buffer twice, 2 different channels, 3 equal silence
    };
    std::vector<Block> blocks;
    // These 102400 frames are 204800 samples, more than three full runs, with separate equal
    // buffers and one shared buffer taking turns.
    for (int i = 0; i < 200; ++i) blocks.push_back({512, i % 2});   // runs of pairs only
    for (int i = 0; i < 300; ++i) blocks.push_back({i % 7 == 3 ? 77 : 509, i % 37 == 5 ? 2 : 0});
    blocks.push_back({3, 2});
    for (int i = 0; i < 100; ++i) blocks.push_back({512, i % 9 == 4 ? 3 : 0});
    // Odd lengths pass one buffer twice and even ones two equal buffers, so both kinds end at
    // uneven places between groups of four.
    for (int frames : {1, 2, 3, 5, 1, 1, 6, 7, 2, 9, 3}) blocks.push_back({frames, frames % 2});
    for (int i = 0; i < 70; ++i) blocks.push_back({i % 5 == 0 ? 3 : 512, i < 40 ? 3 : 0});
    blocks.push_back({5, 0});
    struct Case {
        const char* name;
        double gain;
        bool nan;  // a NaN in the last run: it carries into the sum, and hides the rest
    };
    const Case cases[] = {{"no gain", 1.0, false}, {"a gain", 0.7, false}, {"a NaN", 1.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioFormat format{AudioFileType::Wav, SampleEncoding::Float32, false};
        std::string error;
        const std::string planarPath = (folder / "planar.wav").string();
        const std::string interleavedPath = (folder / "interleaved.wav").string();
        SampleOptions samples;
        samples.gain = c.gain;
        auto planar = AudioFileWriter::create(planarPath, format, 2, 44100, &error, samples);
        ASSERT_TRUE(planar) << error;
        auto interleaved =
            AudioFileWriter::create(interleavedPath, format, 2, 44100, &error, samples);
        ASSERT_TRUE(interleaved) << error;
        int frame = 0;
        for (const Block& b : blocks) {
            std::vector<float> left(static_cast<std::size_t>(b.frames));
            for (int i = 0; i < b.frames; ++i) {
                // Silent stretches inside blocks too.
                const bool silent = b.kind == 3 || (frame + i) % 1000 < 37;
                left[static_cast<std::size_t>(i)] =
                    silent ? 0.0f : std::sin(0.0013f * static_cast<float>(frame + i)) * 0.9f;
            }
            // Frame 3584 is where the eighth block starts, so this hits once, in a block that
            // passes one buffer twice. It sets the peak that is checked at the end.
            if (frame == 512 * 7) left[9] = -1.5f;  // beyond full scale: kept in a float file
            // True for a single block of this list, the 512 frames starting at frame 300076. The
            // 3-frame block at 300073 starts too far past 300000 for its length. Changing the list
            // may move the NaN or lose it.
            if (c.nan && frame >= 300000 && frame < 300000 + b.frames) {
                left[0] = std::numeric_limits<float>::quiet_NaN();
            }
            // Copied after the edits above, so the loud sample and the NaN are in both channels
            // and the pair stays equal.
            std::vector<float> right = left;
            // One differing sample is enough: the block may no longer be measured from one
            // channel.
            if (b.kind == 2) right[0] = 0.125f;
            const float* pointers[2] = {left.data(), b.kind == 1 ? left.data() : right.data()};
            ASSERT_TRUE(planar->write(pointers, b.frames));
            // The same frames, already interleaved, go to the second writer, whose levels and
            // bytes serve as the reference.
            std::vector<float> frames;
            for (int i = 0; i < b.frames; ++i) {
                frames.push_back(pointers[0][i]);
                frames.push_back(pointers[1][i]);
            }
            ASSERT_TRUE(
                interleaved->writeInterleaved(frames.data(), static_cast<std::size_t>(b.frames)));
            frame += b.frames;
        }
        ASSERT_TRUE(planar->commit()) << planar->error();
        ASSERT_TRUE(interleaved->commit()) << interleaved->error();
        EXPECT_EQ(std::memcmp(&planar->writtenLevels(), &interleaved->writtenLevels(),
                              sizeof(LevelMeter)), 0)
            << "peak " << planar->writtenLevels().peak() << " against "
            << interleaved->writtenLevels().peak() << ", RMS " << planar->writtenLevels().rms()
            << " against " << interleaved->writtenLevels().rms();
        // A NaN stays in a sum of squares, so the RMS must be NaN as well, which shows that the
        // shortcut for equal channels did not skip it.
        if (c.nan) {
            EXPECT_TRUE(std::isnan(planar->writtenLevels().rms()));
        } else {
            EXPECT_GT(planar->writtenLevels().rms(), 0.0);
        }
        // Holds in the NaN case too, so a NaN must not displace the peak. The cast matters for the
        // gain of 0.7: samples are stored as floats, so the peak is 1.05 rounded to float and not
        // the double.
        EXPECT_EQ(planar->writtenLevels().peak(), static_cast<double>(static_cast<float>(1.5 * c.gain)));
        EXPECT_TRUE(readAll(planarPath) == readAll(interleavedPath)) << "the same bytes";
    }
}

TEST_F(AudioFileWriterTest, AFloatWavFileCarriesItsFormatsExtensionSize) {
    AudioFormat format{AudioFileType::Wav, SampleEncoding::Float32, false};
    const std::string path = (folder / "float.wav").string();
    std::string error;
    auto writer = AudioFileWriter::create(path, format, 2, 48000, &error);
    ASSERT_TRUE(writer) << error;
    std::vector<float> left(1000), right(1000);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = std::sin(0.01f * static_cast<float>(i)) * 0.5f;
        // The right channel is a quieter, inverted copy, so swapped channels would fail the
        // comparison at the end.
        right[i] = -left[i] * 0.25f;
    }
    const float* channels[2] = {left.data(), right.data()};
    ASSERT_TRUE(writer->write(channels, 1000));
    ASSERT_TRUE(writer->commit()) << writer->error();

    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    // The top byte is widened to unsigned before the shift, as shifting a value of 128 or more by
    // 24 would not fit an int.
    auto read32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                          static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    std::vector<std::string> chunks;
    std::size_t dataAt = 0;
    // Starts after RIFF, its size and WAVE, and goes on only while a full 8-byte chunk header is
    // left.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::string id(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4);
        std::uint32_t length = read32(at + 4);
        chunks.push_back(id + ":" + std::to_string(length));
        if (id == "data") {
            dataAt = at + 8;
            break;
        }
        // Chunks start at even offsets: an odd length is followed by one pad byte that the length
        // does not count.
        at += 8 + length + (length % 2);
    }
    // JUNK has 22 bytes where a stereo PEAK would have 24, the two bytes by which fmt grew from 16
    // to 18. The audio is 1000 frames of 2 channels at 4 bytes, 8000 in all.
    EXPECT_EQ(chunks, (std::vector<std::string>{"fmt :18", "fact:4", "JUNK:22", "data:8000"}));
    // The fmt chunk's contents start at byte 20, after the 12-byte RIFF header and the chunk's own
    // 8; cbSize follows its first 16 bytes, at 36.
    EXPECT_EQ(bytes[20] | bytes[21] << 8, 3) << "IEEE float";
    EXPECT_EQ(bytes[36] | bytes[37] << 8, 0) << "cbSize";
    EXPECT_EQ(read32(4), bytes.size() - 8);
    // The samples run to the last byte, with no chunk after them.
    EXPECT_EQ(dataAt + 8000, bytes.size());

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<float> back(2000);
    EXPECT_EQ(sf_readf_float(file, back.data(), 1000), 1000);
    sf_close(file);
    for (std::size_t i = 0; i < 1000; ++i) {
        // Exact equality is right here: float samples are stored unchanged, with no rounding to
        // steps.
        ASSERT_EQ(back[2 * i], left[i]) << i;
        ASSERT_EQ(back[2 * i + 1], right[i]) << i;
    }
}

TEST(AudioFileNames, TheExtensionNamesTheContainer) {
    // Starts as the other type, so the first check passes only if the call really stores its
    // answer.
    AudioFileType type = AudioFileType::Flac;
    EXPECT_TRUE(audioFileTypeFor("x/song.WAV", &type));
    EXPECT_EQ(type, AudioFileType::Wav);
    EXPECT_TRUE(audioFileTypeFor("song.flac", &type));
    EXPECT_EQ(type, AudioFileType::Flac);
    EXPECT_FALSE(audioFileTypeFor("song.mp3", &type));
    // The dot has to be in the last part of the path; one in a folder's name does not count.
    EXPECT_FALSE(audioFileTypeFor("folder.wav/song", &type));
    // FLAC stores integer samples only, so this pair is refused, while WAV takes floats.
    EXPECT_FALSE(canEncode(AudioFileType::Flac, SampleEncoding::Float32));
    EXPECT_TRUE(canEncode(AudioFileType::Wav, SampleEncoding::Float32));
}

}  // namespace
}  // namespace tbhost
