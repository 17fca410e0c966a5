#include "level_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using tbhost::LevelMeter;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The meter's definition, one sample at a time.
struct Reference {
    double peak = 0.0;
    double sumOfSquares = 0.0;
    std::int64_t samples = 0;
    void add(const std::vector<std::vector<float>>& channels) {
        for (const auto& channel : channels) {
            for (float sample : channel) {
                double value = sample;
                peak = std::fmax(peak, std::fabs(value));
                sumOfSquares += value * value;
                ++samples;
            }
        }
    }
    double rms() const { return samples == 0 ? 0.0 : std::sqrt(sumOfSquares / samples); }
};

// A channel of `frames` samples, a ramp of both signs, with `special` at `at`.
std::vector<float> channel(int frames, float scale, int at = -1, float special = 0.0f) {
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        samples[static_cast<std::size_t>(i)] = scale * static_cast<float>((i * 37) % 101 - 50) / 50.0f;
    }
    if (at >= 0 && at < frames) {
        samples[static_cast<std::size_t>(at)] = special;
    }
    return samples;
}

// Peak exactly as the definition, RMS within rounding of the summation order,
// over blocks of every length around the meter's lanes, NaN and infinities
// included; then a second block on top of the first.
TEST(LevelMeter, PeakAndRmsMatchTheDefinition) {
    struct Case {
        const char* name;
        int frames;
        int at;         // where the special sample sits in the second channel, or -1
        float special;
    };
    const Case cases[] = {
        {"empty", 0, -1, 0.0f},           {"one sample", 1, -1, 0.0f},
        {"seven", 7, -1, 0.0f},           {"eight", 8, -1, 0.0f},
        {"nine", 9, -1, 0.0f},            {"a block", 512, -1, 0.0f},
        {"peak in the rest", 515, 514, -3.5f}, {"peak in a lane", 515, 13, 2.25f},
        {"smallest peak", 33, 32, 1e-30f}, {"NaN first", 64, 0, kNan},
        {"NaN last", 67, 66, kNan},       {"plus infinity", 40, 5, kInf},
        {"minus infinity", 41, 40, -kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<float>> block = {channel(c.frames, 0.25f),
                                                 channel(c.frames, 0.5f, c.at, c.special)};
        const float* pointers[] = {block[0].data(), block[1].data()};
        LevelMeter meter;
        Reference reference;
        for (int round = 0; round < 2; ++round) {
            meter.add(pointers, 2, c.frames);
            reference.add(block);
            EXPECT_EQ(meter.peak(), reference.peak);
            double expected = reference.rms();
            if (std::isnan(expected) || std::isinf(expected)) {
                EXPECT_EQ(std::isnan(meter.rms()), std::isnan(expected));
                EXPECT_EQ(std::isinf(meter.rms()), std::isinf(expected));
            } else {
                EXPECT_NEAR(meter.rms(), expected, expected * 1e-12);
            }
        }
    }
}

// A stereo block whose channels hold the same samples (one buffer given twice,
// or two equal buffers) is measured as the definition measures it, and gives
// the very bits of the same channels measured one after the other; a block
// whose channels differ in one sample is not taken for one of equal channels.
TEST(LevelMeter, EqualChannelsMeasureAsTheDefinitionDoes) {
    struct Case {
        const char* name;
        bool oneBuffer;
        int differsAt;  // where the second channel differs, or -1
        float special;  // a sample put at 100 in both
    };
    const Case cases[] = {
        {"one buffer twice", true, -1, 0.0f},  {"equal buffers", false, -1, 0.0f},
        {"equal, with a NaN", false, -1, kNan}, {"equal, with an infinity", false, -1, -kInf},
        {"one sample differs", false, 300, 0.0f}, {"the last sample differs", false, 514, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kFrames = 515;
        std::vector<float> left = channel(kFrames, 0.75f, 100, c.special);
        std::vector<float> right = left;
        if (c.differsAt >= 0) right[static_cast<std::size_t>(c.differsAt)] = 0.875f;
        const float* pointers[] = {left.data(), c.oneBuffer ? left.data() : right.data()};
        LevelMeter both;
        both.add(pointers, 2, kFrames);
        LevelMeter inTurn;
        inTurn.add(pointers, 1, kFrames);
        inTurn.add(pointers + 1, 1, kFrames);
        Reference reference;
        reference.add({left, c.oneBuffer ? left : right});
        EXPECT_EQ(both.peak(), reference.peak);
        EXPECT_EQ(std::memcmp(&both, &inTurn, sizeof both), 0) << "the same sums in the same order";
        const double expected = reference.rms();
        if (std::isfinite(expected)) {
            EXPECT_NEAR(both.rms(), expected, expected * 1e-12);
        } else {
            EXPECT_EQ(std::isnan(both.rms()), std::isnan(expected));
        }
        if (c.differsAt >= 0) {
            EXPECT_EQ(both.peak(), 0.875);
        }
    }
}

// Interleaved samples of two equal channels, measured from one of each pair:
// every sum, the peak and the count have the bits of measuring them all, for
// every length around the eight lanes (the remainder samples taken one at a
// time), with NaN, infinities, subnormals and negative zeros among them.
TEST(LevelMeter, EqualPairsMeasureAsAllTheirSamples) {
    struct Case {
        std::size_t frames;
        float special;  // a sample put in frame 5, when there is one
    };
    const Case cases[] = {{0, 0.0f},  {1, 0.0f},    {3, 0.0f},   {4, 0.0f},      {5, 0.0f},
                          {7, -kInf}, {8, kNan},    {9, 1e-40f}, {258, -0.0f},   {515, kNan},
                          {1024, 0.0f}, {1027, kInf}, {32768, -3.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames");
        std::vector<float> left = channel(static_cast<int>(c.frames), 0.75f);
        for (std::size_t i = 0; i < left.size(); ++i) {
            // Irregular values: sums in another order would round otherwise.
            left[i] *= 1.0f + 0.001f * std::sin(static_cast<float>(i));
        }
        if (c.frames > 5) left[5] = c.special;
        std::vector<float> interleaved;
        for (float sample : left) {
            interleaved.push_back(sample);
            interleaved.push_back(sample);
        }
        LevelMeter all;
        all.addSamples(interleaved.data(), interleaved.size());
        LevelMeter pairs;
        pairs.addEqualPairs(interleaved.data(), interleaved.size());
        EXPECT_EQ(std::memcmp(&all, &pairs, sizeof all), 0)
            << "peak " << pairs.peak() << " against " << all.peak() << ", RMS " << pairs.rms()
            << " against " << all.rms();
        // After other samples, as a file's second run is measured.
        LevelMeter allAfter;
        allAfter.addSamples(left.data(), left.size());
        allAfter.addSamples(interleaved.data(), interleaved.size());
        LevelMeter pairsAfter;
        pairsAfter.addSamples(left.data(), left.size());
        pairsAfter.addEqualPairs(interleaved.data(), interleaved.size());
        EXPECT_EQ(std::memcmp(&allAfter, &pairsAfter, sizeof allAfter), 0);
    }
}

TEST(LevelMeter, SilenceIsMinusInfinityDbfs) {
    std::vector<float> silence(100, 0.0f);
    const float* pointers[] = {silence.data()};
    LevelMeter meter;
    meter.add(pointers, 1, 100);
    EXPECT_EQ(meter.peak(), 0.0);
    EXPECT_EQ(meter.rms(), 0.0);
    EXPECT_EQ(LevelMeter::toDbfs(meter.peak()), -std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(LevelMeter::toDbfs(0.5), 20.0 * std::log10(0.5));
}

}  // namespace
