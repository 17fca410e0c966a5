// Expected values computed straight from the instrument's formulas, without the
// code under test: equal temperament, the shape curve and the stage timing.
#pragma once

#include <array>
#include <cmath>

#include "shape_table.h"
#include "tone_engine.h"
#include "tone_voice.h"

namespace expect {

constexpr double kSampleRate = 44100.0;

// 440 * 2^((n - 69) / 12), the equal-tempered frequency of note n.
inline double noteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// The shape table's entry i, tanh(2 pi i / 2048 - pi) rounded to float, worked
// out apart from the code: from exponentials in long double.
inline double entry(int i) {
    const long double pi = 3.14159265358979323846264338327950288L;
    const long double x = 2.0L * pi * i / 2048.0L - pi;
    const long double e = std::expm1(2.0L * x);  // tanh x = (e^2x - 1) / (e^2x + 1)
    return static_cast<float>(e / (e + 2.0L));
}

// The rising curve at position p (attack): i rounded half to even, interpolated
// towards the entry above with the signed fraction.
inline double rising(double p) {
    const double i = std::nearbyint(p);
    const double f = p - i;
    const int k = static_cast<int>(i);
    return (entry(k) + f * (entry(k + 1) - entry(k)) + 1.0) / 2.0;
}

// The falling curve (decay, release): interpolated towards the entry below.
inline double falling(double p) {
    const double i = std::nearbyint(p);
    const double f = p - i;
    const int k = static_cast<int>(i);
    return (entry(k) + f * (entry(k - 1) - entry(k)) + 1.0) / 2.0;
}

// Table positions per sample for a stage of the given time in seconds.
inline double rate(double seconds, double sampleRate = kSampleRate) {
    return 2048.0 / sampleRate / seconds;
}

// Stage time from a raw value and a length parameter: 5 x length x raw, at least 0.001 s.
inline double stageSeconds(double raw, double lengthParameter) {
    const double t = 5.0 * lengthParameter * raw;
    return t >= 0.001 ? t : 0.001;
}

// The twelve parameter values in index order.
using Parameters = std::array<float, kNumToneParameters>;

template <typename Target>
void applyParameters(Target& target, const Parameters& values) {
    for (int i = 0; i < kNumToneParameters; ++i) target.setParameter(i, values[i]);
}

}  // namespace expect
