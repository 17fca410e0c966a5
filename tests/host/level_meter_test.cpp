#include "level_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using tbhost::LevelMeter;
using tbhost::PeakMeter;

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

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The sums a file's levels are defined by, one sample at a time: of a run of
// samples, sample i goes to lane i % 8 while a whole group of eight remains;
// the rest are summed in turn, then the eight lanes are added in order.
struct LaneSums {
    double peak = 0.0;
    double sumOfSquares = 0.0;
    void add(const std::vector<float>& run) {
        const std::size_t grouped = run.size() - run.size() % 8;
        double lanes[8] = {};
        float largest = 0.0f;
        for (std::size_t i = 0; i < run.size(); ++i) {
            const double value = run[i];
            if (i < grouped) {
                lanes[i % 8] += value * value;
            }
            largest = std::fabs(run[i]) > largest ? std::fabs(run[i]) : largest;
        }
        double sum = 0.0;
        for (std::size_t i = grouped; i < run.size(); ++i) {
            const double value = run[i];
            sum += value * value;
        }
        for (double lane : lanes) {
            sum += lane;
        }
        peak = std::fmax(peak, static_cast<double>(largest));
        sumOfSquares += sum;
    }
};

// Silent stretches are passed over by the meter; the sums keep the bits of
// adding every zero: stretches of +0 and -0 at every place against the groups
// of eight (inside one, across two, whole groups, the remainder), before and
// after NaN, infinities, subnormals and the largest floats, for a run as a
// file holds it and for the same run of two equal channels.
TEST(LevelMeter, SilentStretchesKeepTheSumsOfAddingEveryZero) {
    struct Case {
        const char* name;
        std::size_t frames;
        std::size_t zerosFrom, zerosTo;  // frames [from, to) are zeros
        float special;                   // frame 3, when not silent
    };
    const Case cases[] = {
        {"all silent", 64, 0, 64, 0.0f},
        {"one silent frame", 64, 9, 10, 0.0f},
        {"silence inside a group", 64, 17, 19, 0.0f},
        {"silence across groups", 64, 6, 27, kNan},
        {"silence to the end", 67, 20, 67, kInf},
        {"silence at the start, the remainder loud", 35, 0, 32, -kInf},
        {"silence then a subnormal", 515, 4, 300, 1e-40f},
        {"silence after the largest float", 1027, 100, 900, 3.4e38f},
        {"silence of a whole block", 4096, 1024, 1536, -0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> left = channel(static_cast<int>(c.frames), 0.75f);
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] *= 1.0f + 0.001f * std::sin(static_cast<float>(i));  // sums that round
            if (i >= c.zerosFrom && i < c.zerosTo) {
                left[i] = i % 3 == 0 ? -0.0f : 0.0f;
            }
        }
        if (c.zerosFrom > 3 || c.zerosTo <= 3) {
            left[3] = c.special;
        }
        std::vector<float> interleaved;
        for (float sample : left) {
            interleaved.push_back(sample);
            interleaved.push_back(sample);
        }
        for (const std::vector<float>* run : {&left, &interleaved}) {
            LaneSums expected;
            expected.add(*run);
            LevelMeter meter;
            meter.addSamples(run->data(), run->size());
            EXPECT_EQ(meter.peak(), expected.peak);
            EXPECT_TRUE(sameBits(meter.sumOfSquares(), expected.sumOfSquares))
                << meter.sumOfSquares() << " against " << expected.sumOfSquares;
        }
        LaneSums pairs;
        pairs.add(interleaved);
        LevelMeter paired;
        paired.addEqualPairs(interleaved.data(), interleaved.size());
        EXPECT_EQ(paired.peak(), pairs.peak);
        EXPECT_TRUE(sameBits(paired.sumOfSquares(), pairs.sumOfSquares))
            << paired.sumOfSquares() << " against " << pairs.sumOfSquares;
        // Planar blocks: each channel a run of its own.
        const float* pointers[] = {left.data(), interleaved.data()};
        LevelMeter planar;
        planar.add(pointers, 2, static_cast<int>(c.frames));
        LaneSums blocks;
        blocks.add(left);
        blocks.add(std::vector<float>(interleaved.begin(), interleaved.begin() + c.frames));
        EXPECT_EQ(planar.peak(), blocks.peak);
        EXPECT_TRUE(sameBits(planar.sumOfSquares(), blocks.sumOfSquares))
            << planar.sumOfSquares() << " against " << blocks.sumOfSquares;
    }
}

// The peak alone: the largest magnitude of every channel, exactly, NaN left
// out and infinities taken, wherever in a block it lies against the meter's
// lanes; one buffer given for two channels, and blocks one after the other.
TEST(PeakMeter, PeakIsTheLargestMagnitudeOfAllChannels) {
    struct Case {
        const char* name;
        int frames;
        int at;         // where `special` sits in the second channel, or -1
        float special;
        bool oneBuffer;  // both channels the same buffer
        double peak;     // of the two channels: 0.5 but for special
    };
    const Case cases[] = {
        {"empty", 0, -1, 0.0f, false, 0.0},  // nothing: 0
        {"one frame", 1, 0, -0.75f, false, 0.75},
        {"the largest in the last lane", 16, 15, 0.875f, false, 0.875},
        {"the largest in the remainder", 17, 16, -0.875f, false, 0.875},
        {"a NaN is left out", 515, 200, kNan, false, 0.5},
        {"a negative infinity", 515, 514, -kInf, false, kInf},
        {"a subnormal", 33, 5, 1e-40f, true, 0.5},
        {"one buffer for both", 515, 300, 0.625f, true, 0.625},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A ramp of both signs reaching 0.5 (at frame 50 of each 101).
        std::vector<float> left = channel(c.frames, 0.5f);
        std::vector<float> right = channel(c.frames, -0.25f, c.at, c.special);
        if (c.oneBuffer && c.at >= 0) left[static_cast<std::size_t>(c.at)] = c.special;
        const float* pointers[] = {left.data(), c.oneBuffer ? left.data() : right.data()};
        PeakMeter meter;
        meter.add(pointers, 2, c.frames);
        // The ramp starts at -0.5 in the first channel and stays within 0.25
        // in the second.
        const double expected = c.frames > 0 ? std::fmax(0.5, c.peak) : 0.0;
        EXPECT_EQ(meter.peak(), expected);
        PeakMeter twice;
        twice.add(pointers, 2, c.frames);
        twice.add(pointers, 1, c.frames);
        EXPECT_EQ(twice.peak(), expected);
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
