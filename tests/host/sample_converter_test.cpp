// Samples made ready for integer files: the nearest step, clipping counted,
// and TPDF dither that repeats exactly.
#include "sample_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tbhost {
namespace {

std::int32_t top16(std::int32_t left) { return left >> 16; }
std::int32_t top24(std::int32_t left) { return left >> 8; }

TEST(SampleConverter, RoundsToTheNearestStepAndHoldsTheRange) {
    struct Case {
        float in;
        std::int32_t out16;
        std::int32_t out24;
    };
    const float step16 = 1.0f / 32768.0f;
    const Case cases[] = {
        {0.0f, 0, 0},
        {0.5f, 16384, 4194304},
        {-0.5f, -16384, -4194304},
        {0.4f * step16, 0, 102},      // below half a step: down (truncation agreed here)
        {0.6f * step16, 1, 154},      // above half a step: up (truncation gave 0)
        {-0.6f * step16, -1, -154},   // (floor gave -1, truncation 0)
        {-0.4f * step16, 0, -102},    // (floor gave -1)
        {1.0f, 32767, 8388607},       // full scale: the highest step
        {-1.0f, -32768, -8388608},
        {1.5f, 32767, 8388607},       // beyond: clipped
        {-3.0f, -32768, -8388608},
        {INFINITY, 32767, 8388607},
        {NAN, 0, 0},
    };
    for (const Case& c : cases) {
        SampleConverter sixteen(16, 1.0, false);
        SampleConverter twentyFour(24, 1.0, false);
        std::int32_t out = 0;
        sixteen.toIntegers(&c.in, 1, &out);
        EXPECT_EQ(top16(out), c.out16) << c.in;
        EXPECT_EQ(out & 0xFFFF, 0) << c.in;
        twentyFour.toIntegers(&c.in, 1, &out);
        EXPECT_EQ(top24(out), c.out24) << c.in;
        EXPECT_EQ(out & 0xFF, 0) << c.in;
    }
}

// The conversion's definition, one sample at a time: the gain, NaN as 0,
// clipping counted, dither added, round (halves away from zero), then held
// inside the range.
struct ReferenceConverter {
    int bits;
    double gain;
    bool dithered;
    TpdfDither dither;
    std::int64_t clipped = 0;
    std::int32_t convert(float in) {
        const double steps = std::ldexp(1.0, bits - 1);
        double value = static_cast<double>(in) * gain;
        if (std::isnan(value)) value = 0.0;
        if (std::fabs(value) > 1.0) ++clipped;
        double stepsValue = value * steps;
        if (dithered) stepsValue += dither.next();
        double rounded = std::fmin(std::fmax(std::round(stepsValue), -steps), steps - 1.0);
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(rounded))
                                         << (32 - bits));
    }
};

// Every half step and its neighbours, the ends of the range, values beyond
// it, NaN and infinities, at both depths, with and without gain and dither:
// the same integers and the same clip count as the definition.
TEST(SampleConverter, MatchesTheDefinitionOnATableOfSamples) {
    std::vector<float> samples = {0.0f, -0.0f, 1.0f, -1.0f, 1.0000001f, -1.0000001f, 7.5f,
                                  -1e30f, 1e30f, INFINITY, -INFINITY, NAN, -NAN, 1e-40f};
    for (int bits : {16, 24}) {
        const double step = std::ldexp(1.0, -(bits - 1));
        for (int k = -40; k <= 40; ++k) {
            for (double offset : {-0.5, -0.25, 0.0, 0.25, 0.5}) {
                const double at = (k + offset) * step;
                samples.push_back(static_cast<float>(at));
                samples.push_back(std::nextafter(static_cast<float>(at), 1.0f));
                samples.push_back(std::nextafter(static_cast<float>(at), -1.0f));
            }
            samples.push_back(static_cast<float>(1.0 - (k + 40.5) * step));   // near the top
            samples.push_back(static_cast<float>(-1.0 + (k + 40.5) * step));  // near the bottom
        }
    }
    struct Case {
        int bits;
        double gain;
        bool dither;
    };
    const Case cases[] = {{16, 1.0, false}, {24, 1.0, false}, {16, 0.5, false}, {24, 3.0, false},
                          {16, 1.0, true},  {24, 1.0, true},  {16, 2.0, true}};
    for (const Case& c : cases) {
        SampleConverter converter(c.bits, c.gain, c.dither);
        ReferenceConverter reference{c.bits, c.gain, c.dither, {}};
        std::vector<std::int32_t> out(samples.size());
        converter.toIntegers(samples.data(), samples.size(), out.data());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            ASSERT_EQ(out[i], reference.convert(samples[i]))
                << c.bits << " bits, gain " << c.gain << ", dither " << c.dither << ", sample "
                << samples[i];
        }
        EXPECT_EQ(converter.clippedSamples(), reference.clipped);
        EXPECT_GT(converter.clippedSamples(), 0);
    }
}

TEST(SampleConverter, CountsSamplesBeyondFullScaleAfterTheGain) {
    const std::vector<float> in = {0.5f, 0.9f, 1.0f, -1.0f, 1.2f, -2.0f, 0.7f};
    struct Case {
        double gain;
        std::int64_t clipped;
    };
    const Case cases[] = {{1.0, 2}, {2.0, 6}, {0.5, 0}, {1.25, 5}};
    for (const Case& c : cases) {
        SampleConverter converter(16, c.gain, false);
        std::vector<std::int32_t> out(in.size());
        converter.toIntegers(in.data(), in.size(), out.data());
        EXPECT_EQ(converter.clippedSamples(), c.clipped) << "gain " << c.gain;
    }
}

TEST(SampleConverter, FloatsPassUnchangedAtUnityGainAndScaledOtherwise) {
    const std::vector<float> in = {0.1234567f, -1.75f, 3.0e-8f};
    std::vector<float> out(in.size());
    SampleConverter unity(0, 1.0, true);  // dither is for integers only
    unity.toFloats(in.data(), in.size(), out.data());
    EXPECT_EQ(out, in);
    SampleConverter half(0, 0.5, false);
    half.toFloats(in.data(), in.size(), out.data());
    EXPECT_FLOAT_EQ(out[1], -0.875f);
}

TEST(TpdfDitherTest, IsTriangularWithinOneStepAndRepeats) {
    TpdfDither first;
    TpdfDither second;
    constexpr int kCount = 200000;
    double sum = 0.0;
    int nearZero = 0;
    int nearEdge = 0;
    for (int i = 0; i < kCount; ++i) {
        double value = first.next();
        ASSERT_EQ(value, second.next()) << "the same seed gives the same noise";
        ASSERT_GT(value, -1.0);
        ASSERT_LT(value, 1.0);
        sum += value;
        nearZero += std::fabs(value) < 0.1 ? 1 : 0;
        nearEdge += std::fabs(value) > 0.9 ? 1 : 0;
    }
    EXPECT_NEAR(sum / kCount, 0.0, 0.01);
    // A triangle: 19 % of values within 0.1 of 0, 1 % beyond 0.9.
    EXPECT_NEAR(nearZero / static_cast<double>(kCount), 0.19, 0.01);
    EXPECT_NEAR(nearEdge / static_cast<double>(kCount), 0.01, 0.003);
}

TEST(SampleConverter, DitherMovesSamplesByAtMostOneStepAndDecorrelatesTheError) {
    // A quiet sine of 0.3 steps: without dither it rounds to silence.
    constexpr int kCount = 44100;
    std::vector<float> in(kCount);
    for (int i = 0; i < kCount; ++i) {
        in[static_cast<std::size_t>(i)] =
            static_cast<float>(0.3 / 32768.0 * std::sin(2.0 * M_PI * 441.0 * i / 44100.0));
    }
    std::vector<std::int32_t> plain(kCount);
    std::vector<std::int32_t> dithered(kCount);
    std::vector<std::int32_t> again(kCount);
    SampleConverter(16, 1.0, false).toIntegers(in.data(), in.size(), plain.data());
    SampleConverter(16, 1.0, true).toIntegers(in.data(), in.size(), dithered.data());
    SampleConverter(16, 1.0, true).toIntegers(in.data(), in.size(), again.data());
    EXPECT_EQ(dithered, again);
    double correlation = 0.0;
    int nonZero = 0;
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(plain[static_cast<std::size_t>(i)], 0);
        std::int32_t step = top16(dithered[static_cast<std::size_t>(i)]);
        ASSERT_LE(std::abs(step), 1);
        nonZero += step != 0 ? 1 : 0;
        correlation += step * in[static_cast<std::size_t>(i)];
    }
    EXPECT_GT(nonZero, kCount / 10);
    EXPECT_GT(correlation, 0.0);  // the signal survives in the dithered steps
}

}  // namespace
}  // namespace tbhost
