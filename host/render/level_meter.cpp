#include "level_meter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tbhost {

namespace {

// Eight independent lanes (sample i goes to lane i % 8) keep the maxima and
// sums in vector registers instead of one serial chain per sample; the
// lanes are written as the compiler's vector types, since it does not turn
// the maximum of floats (NaN rules) or an ordered sum into vector code itself.
constexpr int kLanes = 8;
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = std::int32_t __attribute__((vector_size(16)));
using Doubles4 = double __attribute__((vector_size(32)));

struct ChannelLevels {
    float peak = 0.0f;
    double sumOfSquares = 0.0;
};

Floats4 load4(const float* samples) {
    Floats4 v;
    std::memcpy(&v, samples, sizeof v);
    return v;
}

// The larger of each lane's maximum and the magnitude of its sample (the
// sign bit cleared, exact): a comparison with NaN is false, so a NaN never
// replaces the maximum.
Floats4 maxMagnitude(Floats4 peak, Floats4 samples) {
    const auto magnitude = reinterpret_cast<Floats4>(reinterpret_cast<Ints4>(samples) & 0x7FFFFFFF);
    return magnitude > peak ? magnitude : peak;
}

// One pass over a channel: its largest magnitude, NaN ignored, and the sum of
// its squares in double precision (a NaN or an infinity carries into the
// sum, as it would in one chain).
ChannelLevels channelLevels(const float* samples, int frames) {
    Floats4 peaks[2] = {};
    Doubles4 sums[2] = {};
    int i = 0;
    for (; i + kLanes <= frames; i += kLanes) {
        for (int k = 0; k < 2; ++k) {
            const Floats4 four = load4(samples + i + 4 * k);
            peaks[k] = maxMagnitude(peaks[k], four);
            const Doubles4 wide = __builtin_convertvector(four, Doubles4);
            sums[k] += wide * wide;
        }
    }
    ChannelLevels levels;
    for (; i < frames; ++i) {
        float magnitude = std::fabs(samples[i]);
        levels.peak = magnitude > levels.peak ? magnitude : levels.peak;
        double value = samples[i];
        levels.sumOfSquares += value * value;
    }
    for (int j = 0; j < kLanes; ++j) {
        float peak = peaks[j / 4][j % 4];
        levels.peak = peak > levels.peak ? peak : levels.peak;
        levels.sumOfSquares += sums[j / 4][j % 4];
    }
    return levels;
}

}  // namespace

void LevelMeter::add(const float* const* channels, int channelCount, int frames) {
    for (int c = 0; c < channelCount; ++c) {
        ChannelLevels levels = channelLevels(channels[c], frames);
        peakLevel = std::fmax(peakLevel, static_cast<double>(levels.peak));
        sumOfSquares += levels.sumOfSquares;
    }
    samples += static_cast<std::int64_t>(channelCount) * frames;
}

double LevelMeter::rms() const {
    return samples == 0 ? 0.0 : std::sqrt(sumOfSquares / static_cast<double>(samples));
}

double LevelMeter::toDbfs(double level) {
    if (level <= 0.0) {
        return -std::numeric_limits<double>::infinity();
    }
    return 20.0 * std::log10(level);
}

}  // namespace tbhost
