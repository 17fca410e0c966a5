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

void SampleConverter::toIntegers(const float* in, std::size_t count, std::int32_t* out) {
    const double steps = std::ldexp(1.0, bitCount - 1);
    const double highest = steps - 1.0;
    const int shift = 32 - bitCount;
    for (std::size_t i = 0; i < count; ++i) {
        double value = static_cast<double>(in[i]) * scale;
        if (std::isnan(value)) {
            value = 0.0;
        }
        if (std::fabs(value) > 1.0) {
            ++clipped;
        }
        double stepsValue = value * steps;
        if (dithered) {
            stepsValue += dither.next();
        }
        // Nearest step, halves away from zero; then inside the range.
        double rounded = std::round(stepsValue);
        rounded = std::fmin(std::fmax(rounded, -steps), highest);
        auto sample = static_cast<std::int32_t>(rounded);
        out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(sample) << shift);
    }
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
