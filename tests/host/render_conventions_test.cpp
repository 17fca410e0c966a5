// tonebird-host render's short options as sox has them: -r rate (in
// thousands too), -b bits, -c output channels (1: the outputs' mean, 2: a
// mono plug-in's output in both), -t type; and the channel layout itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "channel_layout.h"
#include "host_run.h"
#include "peer_plugins.h"

namespace tbhost {
namespace {

// Each expected mean is exact in binary, for example (0.5 + 0.25) / 2 = 0.375, so the samples can
// be compared with plain equality.
TEST(ChannelLayout, OneIsTheMeanOfTheTwoAndTwoRepeatsTheOne) {
    const float left[4] = {0.5f, 1.0f, -0.25f, 0.0f};
    const float right[4] = {0.25f, -1.0f, -0.75f, 0.125f};
    const float* stereo[2] = {left, right};
    ChannelLayout mix(2, 1, 4);
    const float* const* mono = mix.convert(stereo, 4);
    const float mean[4] = {0.375f, 0.0f, -0.5f, 0.0625f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mono[0][i], mean[i]) << i;
    }
    // With one input channel only the first pointer of the pair counts. The checks compare
    // addresses, not samples: both outputs must point at the caller's own buffer, so no copy is
    // made.
    ChannelLayout spread(1, 2, 4);
    const float* const* both = spread.convert(stereo, 4);
    EXPECT_EQ(both[0], left);
    EXPECT_EQ(both[1], left);
    // With equal channel counts the caller's pointer array itself comes back.
    ChannelLayout same(2, 2, 4);
    EXPECT_EQ(same.convert(stereo, 4), stereo);
}

TEST(ChannelLayout, TheMeanOfEveryLengthIsTheSumHalvedSampleBySample) {
    // Blocks of every length around the mix's vectors, with pairs whose sum
    // rounds, overflows, is subnormal, signed zero, infinite or not a number.
    const float pairs[][2] = {{1.0f, 0x1.000002p0f},       {0x1.fffffep127f, 0x1.fffffep127f},
                              {1e-45f, 1e-45f},            {-0.0f, -0.0f},
                              {-0.0f, 0.0f},               {INFINITY, -INFINITY},
                              {NAN, 1.0f},                 {0x1.8p127f, -0x1.fffffep127f},
                              {3.0f, 0x1p-24f},            {0.1f, 0.2f},
                              {-3.75f, 1e-38f},            {0x1.fffffep-126f, 0x1p-149f}};
    constexpr int kPairs = sizeof pairs / sizeof pairs[0];
    // Not a multiple of the 12 pairs, so the table wraps round: index 36 holds pair 0 again.
    constexpr int kMost = 37;
    float left[kMost];
    float right[kMost];
    for (int i = 0; i < kMost; ++i) {
        left[i] = pairs[i % kPairs][0];
        right[i] = pairs[i % kPairs][1];
    }
    const float* stereo[2] = {left, right};
    ChannelLayout mix(2, 1, kMost);
    // One layout built for the longest block serves every shorter one. Length 0 still calls
    // convert, but no sample is read.
    for (int frames = 0; frames <= kMost; ++frames) {
        const float* mono = mix.convert(stereo, frames)[0];
        for (int i = 0; i < frames; ++i) {
            // The order matters: the largest float added to itself overflows to infinity and stays
            // there, while halving first would keep it finite. Two smallest subnormals sum to
            // twice that value and halve back to it, while halving each first would round both to
            // zero.
            const float want = (left[i] + right[i]) * 0.5f;
            // Bytes are compared because NaN never equals itself and == cannot tell -0.0 from 0.0.
            EXPECT_EQ(std::memcmp(&mono[i], &want, sizeof want), 0)
                << frames << " frames, frame " << i << ": " << mono[i] << " vs " << want;
        }
    }
}

class SoxOptions : public HostFolderTest {
protected:
    void SetUp() override {
        HostFolderTest::SetUp();
        // One note held for 480 ticks. The file's division is 480 as well, so that is one quarter,
        // or 0.5 s at MIDI's default 120 bpm.
        song = file("song.mid", smf::singleTrackFile(smf::join(
                                    {smf::event(0, {0x90, 57, 100}), smf::event(480, {0x80, 57, 0})})));
    }
    // The checks in here are EXPECTs, since an ASSERT cannot be used in a function that returns a
    // value. After a failure the caller still gets a Sound, perhaps an empty one.
    Sound render(const char* plugin, const std::string& name, std::vector<std::string> options) {
        std::vector<std::string> args = {"render", plugin, song, path(name), "-q", "--tail", "0.2"};
        args.insert(args.end(), options.begin(), options.end());
        HostRun run = runHost(args, {}, {"DISPLAY"});
        EXPECT_EQ(run.status, 0) << run.err;
        Sound sound;
        EXPECT_TRUE(readSound(path(name), &sound)) << name;
        return sound;
    }
    std::string song;
};

TEST_F(SoxOptions, RateAndBitsTakeSoxsLetters) {
    struct Case {
        std::vector<std::string> options;
        int rate;
        int subtype;
    };
    // The cases cover a separate value, one joined to its letter, and the long names. Those that
    // leave out an option also pin its default: 44100 Hz without a rate, 16-bit PCM without bits.
    const Case cases[] = {
        {{"-r", "96k"}, 96000, SF_FORMAT_PCM_16},
        {{"-r44.1k"}, 44100, SF_FORMAT_PCM_16},
        {{"-r", "8000", "-b", "24"}, 8000, SF_FORMAT_PCM_24},
        {{"-b", "32f"}, 44100, SF_FORMAT_FLOAT},
        {{"--rate=22.05k", "--bits", "16"}, 22050, SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front());
        Sound sound = render(TONEBIRD_PLUGIN_PATH, "out.wav", c.options);
        EXPECT_EQ(sound.info.samplerate, c.rate);
        // The mask drops the container type and leaves the sample encoding.
        EXPECT_EQ(sound.info.format & SF_FORMAT_SUBMASK, c.subtype);
    }
}

TEST_F(SoxOptions, ChannelsMixToMonoOrSpreadAMonoPlugin) {
    // Float output keeps integer rounding out of the exact comparisons below.
    Sound stereo = render(TONEBIRD_PLUGIN_PATH, "stereo.wav", {"-b", "32f"});
    Sound mono = render(TONEBIRD_PLUGIN_PATH, "mono.wav", {"-b", "32f", "-c", "1"});
    ASSERT_EQ(stereo.info.channels, 2);
    ASSERT_EQ(mono.info.channels, 1);
    ASSERT_EQ(mono.info.frames, stereo.info.frames);
    // Two silent files would match trivially, so the render must be audible.
    ASSERT_GT(stereo.peak(), 0.01f);
    // Tonebird's two outputs are equal: their mean is either one, bit for bit.
    for (sf_count_t i = 0; i < mono.info.frames; ++i) {
        // Stereo samples are interleaved, so frame i has its first channel at 2 * i.
        ASSERT_EQ(mono.samples[i], stereo.samples[2 * i]) << i;
    }

    Sound nekobi = render(tbtest::kNekobiPath, "nekobi.wav", {"-b", "32f"});
    Sound spread = render(tbtest::kNekobiPath, "spread.wav", {"-b", "32f", "-c", "2"});
    ASSERT_EQ(nekobi.info.channels, 1);
    ASSERT_EQ(spread.info.channels, 2);
    ASSERT_EQ(spread.info.frames, nekobi.info.frames);
    ASSERT_GT(nekobi.peak(), 0.01f);
    for (sf_count_t i = 0; i < nekobi.info.frames; ++i) {
        ASSERT_EQ(spread.samples[2 * i], nekobi.samples[i]) << i;
        ASSERT_EQ(spread.samples[2 * i + 1], nekobi.samples[i]) << i;
    }
}

TEST_F(SoxOptions, TypeNamesTheFormatOfStandardOutput) {
    // The output name "-" has no extension to tell the format, so -t has to.
    HostRun run = runHost({"render", TONEBIRD_PLUGIN_PATH, song, "-", "-t", "flac", "-q", "--tail",
                           "0"},
                          {}, {"DISPLAY"});
    ASSERT_EQ(run.status, 0) << run.err;
    // A FLAC stream opens with these four bytes. Empty output yields an empty string here and
    // fails the comparison without throwing.
    EXPECT_EQ(run.out.substr(0, 4), "fLaC");
}

}  // namespace
}  // namespace tbhost
