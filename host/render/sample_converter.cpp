#include "sample_converter.h"

#include <algorithm>
#include <cmath>

namespace tbhost {

namespace {

constexpr double kUniformStep = 1.0 / 4294967296.0;  // 2^-32

}  // namespace

std::uint32_t TpdfDither::uniformBits() {
    // PCG-XSH-RR: small, fast and the same on every system.
    std::uint64_t old = state;
    state = old * 6364136223846793005ull + 1442695040888963407ull;
    auto xorShifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rotation = static_cast<std::uint32_t>(old >> 59u);
    return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
}

double TpdfDither::next() {
    double a = uniformBits() * kUniformStep;
    double b = uniformBits() * kUniformStep;
    return a + b - 1.0;
}

namespace {

// round(x) (halves away from zero), then held to [lowest, highest], as an
// integer. Both bounds are integers and rounding is monotone, so holding the
// value first gives the same step; inside the range the truncating conversion
// is exact and the rest of the rounding is a comparison, with no library call
// and no branch.
inline std::int32_t nearestStepWithin(double x, double lowest, double highest) {
    x = x < lowest ? lowest : x;
    x = x > highest ? highest : x;
    auto truncated = static_cast<std::int32_t>(x);
    double rest = x - static_cast<double>(truncated);  // exact
    return truncated + static_cast<std::int32_t>(rest >= 0.5) -
           static_cast<std::int32_t>(rest <= -0.5);
}

}  // namespace

void SampleConverter::toIntegers(const float* in, std::size_t count, std::int32_t* out) {
    const double steps = std::ldexp(1.0, bitCount - 1);
    const double highest = steps - 1.0;
    const int shift = 32 - bitCount;
    const double gain = scale;
    std::int64_t beyond = 0;
    auto place = [&](std::size_t i, double stepsValue) {
        std::int32_t sample = nearestStepWithin(stepsValue, -steps, highest);
        out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(sample) << shift);
    };
    auto scaled = [&](std::size_t i) {
        double value = static_cast<double>(in[i]) * gain;
        value = std::isnan(value) ? 0.0 : value;
        beyond += std::fabs(value) > 1.0 ? 1 : 0;
        return value * steps;
    };
    if (dithered) {
        for (std::size_t i = 0; i < count; ++i) {
            double stepsValue = scaled(i);
            place(i, stepsValue + dither.next());
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            place(i, scaled(i));
        }
    }
    clipped += beyond;
}

void SampleConverter::toFloats(const float* in, std::size_t count, float* out) {
    if (scale == 1.0) {
        if (out != in) {
            std::copy(in, in + count, out);
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(static_cast<double>(in[i]) * scale);
    }
}

}  // namespace tbhost
