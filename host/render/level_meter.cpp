#include "level_meter.h"

#include <cmath>
#include <limits>

namespace tbhost {

void LevelMeter::add(const float* const* channels, int channelCount, int frames) {
    for (int c = 0; c < channelCount; ++c) {
        for (int i = 0; i < frames; ++i) {
            double value = channels[c][i];
            peakLevel = std::fmax(peakLevel, std::fabs(value));
            sumOfSquares += value * value;
        }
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
