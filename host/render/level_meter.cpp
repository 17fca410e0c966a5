#include "level_meter.h"

#include <cmath>
#include <limits>

namespace tbhost {

namespace {

// Independent lanes let the compiler keep the sums and maxima in vector
// registers instead of one serial chain per sample.
constexpr int kLanes = 8;

// Largest magnitude of a channel, NaN ignored (a comparison with NaN is
// false, so it never replaces the maximum); exact, since fabs of a float is.
float channelPeak(const float* samples, int frames) {
    float lanes[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= frames; i += kLanes) {
        for (int j = 0; j < kLanes; ++j) {
            float magnitude = std::fabs(samples[i + j]);
            lanes[j] = magnitude > lanes[j] ? magnitude : lanes[j];
        }
    }
    float peak = 0.0f;
    for (; i < frames; ++i) {
        float magnitude = std::fabs(samples[i]);
        peak = magnitude > peak ? magnitude : peak;
    }
    for (float lane : lanes) {
        peak = lane > peak ? lane : peak;
    }
    return peak;
}

// Sum of the squares of a channel in double precision (a NaN or an infinity
// carries into the sum, as it would in one chain).
double channelSumOfSquares(const float* samples, int frames) {
    double lanes[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= frames; i += kLanes) {
        for (int j = 0; j < kLanes; ++j) {
            double value = samples[i + j];
            lanes[j] += value * value;
        }
    }
    double sum = 0.0;
    for (; i < frames; ++i) {
        double value = samples[i];
        sum += value * value;
    }
    for (double lane : lanes) {
        sum += lane;
    }
    return sum;
}

}  // namespace

void LevelMeter::add(const float* const* channels, int channelCount, int frames) {
    for (int c = 0; c < channelCount; ++c) {
        peakLevel = std::fmax(peakLevel, static_cast<double>(channelPeak(channels[c], frames)));
        sumOfSquares += channelSumOfSquares(channels[c], frames);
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
