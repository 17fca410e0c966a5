#include "level_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <limits>

namespace tbhost {

namespace {

// Eight independent lanes (sample i goes to lane i % 8) keep the maxima and
// sums in vector registers instead of one serial chain per sample. SSE2 is
// the baseline of every build; written with its intrinsics, since the
// compiler does not turn the maximum of floats (NaN rules) or an ordered sum
// into vector code itself, and keeps sums of its generic vector types in
// memory.
constexpr int kLanes = 8;

struct ChannelLevels {
    float peak = 0.0f;
    double sumOfSquares = 0.0;
};

// The larger of each lane's maximum and the magnitude of its sample (the
// sign bit cleared, exact): maxps answers its second operand when either is
// NaN, so a NaN never replaces the maximum.
__m128 maxMagnitude(__m128 peak, __m128 samples) {
    const __m128 magnitude = _mm_and_ps(samples, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    return _mm_max_ps(magnitude, peak);
}

__m128d square(__m128d v) { return _mm_mul_pd(v, v); }

// Whether every sample of a and b is a zero of either sign. Such samples
// change neither a lane's maximum nor its sum (their squares are +0.0, and a
// sum of squares is never -0.0), so they are passed over: a silent stretch
// costs its reading only, not a turn of each lane's chain of additions.
bool allZero(__m128 a, __m128 b) {
    const __m128 zero = _mm_setzero_ps();
    return _mm_movemask_ps(_mm_or_ps(_mm_cmpneq_ps(a, zero), _mm_cmpneq_ps(b, zero))) == 0;
}

// One pass over a channel: its largest magnitude, NaN ignored, and the sum of
// its squares in double precision (a NaN or an infinity carries into the
// sum, as it would in one chain).
ChannelLevels channelLevels(const float* samples, int frames) {
    __m128 peaks[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
    __m128d sums[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
    int i = 0;
    for (; i + kLanes <= frames; i += kLanes) {
        if (allZero(_mm_loadu_ps(samples + i), _mm_loadu_ps(samples + i + 4))) {
            continue;
        }
        for (int k = 0; k < 2; ++k) {
            const __m128 four = _mm_loadu_ps(samples + i + 4 * k);
            peaks[k] = maxMagnitude(peaks[k], four);
            // Lanes 4k, 4k + 1 in sums[2k]; 4k + 2, 4k + 3 in sums[2k + 1].
            sums[2 * k] = _mm_add_pd(sums[2 * k], square(_mm_cvtps_pd(four)));
            sums[2 * k + 1] = _mm_add_pd(sums[2 * k + 1], square(_mm_cvtps_pd(_mm_movehl_ps(four, four))));
        }
    }
    ChannelLevels levels;
    for (; i < frames; ++i) {
        float magnitude = std::fabs(samples[i]);
        levels.peak = magnitude > levels.peak ? magnitude : levels.peak;
        double value = samples[i];
        levels.sumOfSquares += value * value;
    }
    alignas(16) float peak[kLanes];
    alignas(16) double sum[kLanes];
    for (int k = 0; k < 2; ++k) _mm_store_ps(peak + 4 * k, peaks[k]);
    for (int j = 0; j < 4; ++j) _mm_store_pd(sum + 2 * j, sums[j]);
    for (int j = 0; j < kLanes; ++j) {
        levels.peak = peak[j] > levels.peak ? peak[j] : levels.peak;
        levels.sumOfSquares += sum[j];
    }
    return levels;
}

// channelLevels of count interleaved samples of two equal channels (each
// left sample the same bits as the right one after it), reading the left
// ones: lanes 2m and 2m + 1 there both sum the frames f with f % 4 == m in
// the same order, so one sum of each pair is made and added twice, where
// channelLevels adds the lanes in turn.
ChannelLevels pairedChannelLevels(const float* samples, int count) {
    __m128 peaks = _mm_setzero_ps();
    __m128d sums[2] = {_mm_setzero_pd(), _mm_setzero_pd()};  // frames 4j + m: m 0, 1 | 2, 3
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        const __m128 low = _mm_loadu_ps(samples + i);      // L0 R0 L1 R1
        const __m128 high = _mm_loadu_ps(samples + i + 4);  // L2 R2 L3 R3
        if (allZero(low, high)) {
            continue;
        }
        const __m128 lefts = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
        peaks = maxMagnitude(peaks, lefts);
        sums[0] = _mm_add_pd(sums[0], square(_mm_cvtps_pd(lefts)));
        sums[1] = _mm_add_pd(sums[1], square(_mm_cvtps_pd(_mm_movehl_ps(lefts, lefts))));
    }
    ChannelLevels levels;
    for (; i < count; ++i) {
        float magnitude = std::fabs(samples[i]);
        levels.peak = magnitude > levels.peak ? magnitude : levels.peak;
        double value = samples[i];
        levels.sumOfSquares += value * value;
    }
    alignas(16) float peak[4];
    alignas(16) double sum[4];
    _mm_store_ps(peak, peaks);
    _mm_store_pd(sum, sums[0]);
    _mm_store_pd(sum + 2, sums[1]);
    for (int m = 0; m < 4; ++m) {
        levels.peak = peak[m] > levels.peak ? peak[m] : levels.peak;
        levels.sumOfSquares += sum[m];  // the left lane
        levels.sumOfSquares += sum[m];  // the right lane, the same sum
    }
    return levels;
}

}  // namespace

void LevelMeter::add(const float* const* channels, int channelCount, int frames) {
    ChannelLevels levels;
    for (int c = 0; c < channelCount; ++c) {
        // A channel that holds its neighbour's samples (a mono plug-in's
        // output in both, or a plug-in's identical outputs) has its levels:
        // they are added again, the same sums in the same order.
        const bool same = c > 0 && (channels[c] == channels[c - 1] ||
                                    std::memcmp(channels[c], channels[c - 1],
                                                static_cast<std::size_t>(frames) * sizeof(float)) == 0);
        if (!same) levels = channelLevels(channels[c], frames);
        peakLevel = std::fmax(peakLevel, static_cast<double>(levels.peak));
        squares += levels.sumOfSquares;
    }
    samples += static_cast<std::int64_t>(channelCount) * frames;
}

void LevelMeter::addSamples(const float* values, std::size_t count) {
    constexpr std::size_t kPiece = std::size_t{1} << 30;  // what an int counts, with room
    for (std::size_t done = 0; done < count; done += kPiece) {
        const std::size_t piece = std::min(kPiece, count - done);
        ChannelLevels levels = channelLevels(values + done, static_cast<int>(piece));
        peakLevel = std::fmax(peakLevel, static_cast<double>(levels.peak));
        squares += levels.sumOfSquares;
    }
    samples += static_cast<std::int64_t>(count);
}

void LevelMeter::addEqualPairs(const float* values, std::size_t count) {
    constexpr std::size_t kPiece = std::size_t{1} << 30;  // even, as the pieces of addSamples
    for (std::size_t done = 0; done < count; done += kPiece) {
        const std::size_t piece = std::min(kPiece, count - done);
        ChannelLevels levels = pairedChannelLevels(values + done, static_cast<int>(piece));
        peakLevel = std::fmax(peakLevel, static_cast<double>(levels.peak));
        squares += levels.sumOfSquares;
    }
    samples += static_cast<std::int64_t>(count);
}

void LevelMeter::addSteps(const std::int32_t* steps, std::size_t count) {
    constexpr double kFullScale = 2147483648.0;  // 2^31
    std::int64_t largest = 0;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t value = steps[i];
        const std::int64_t magnitude = value < 0 ? -value : value;
        largest = magnitude > largest ? magnitude : largest;
        sum += static_cast<double>(value) * static_cast<double>(value);
    }
    peakLevel = std::fmax(peakLevel, static_cast<double>(largest) / kFullScale);
    squares += sum / (kFullScale * kFullScale);
    samples += static_cast<std::int64_t>(count);
}

void PeakMeter::add(const float* const* channels, int channelCount, int frames) {
    for (int c = 0; c < channelCount; ++c) {
        if (c > 0 && channels[c] == channels[c - 1]) {
            continue;  // one buffer given for both
        }
        const float* samples = channels[c];
        __m128 peaks[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        int i = 0;
        for (; i + 16 <= frames; i += 16) {
            for (int k = 0; k < 4; ++k) {
                peaks[k] = maxMagnitude(peaks[k], _mm_loadu_ps(samples + i + 4 * k));
            }
        }
        float peak = 0.0f;
        for (; i < frames; ++i) {
            float magnitude = std::fabs(samples[i]);
            peak = magnitude > peak ? magnitude : peak;
        }
        alignas(16) float lanes[16];
        for (int k = 0; k < 4; ++k) _mm_store_ps(lanes + 4 * k, peaks[k]);
        for (float lane : lanes) {
            peak = lane > peak ? lane : peak;
        }
        peakLevel = std::fmax(peakLevel, static_cast<double>(peak));
    }
}

double LevelMeter::rms() const {
    return samples == 0 ? 0.0 : std::sqrt(squares / static_cast<double>(samples));
}

double LevelMeter::toDbfs(double level) {
    if (level <= 0.0) {
        return -std::numeric_limits<double>::infinity();
    }
    return 20.0 * std::log10(level);
}

}  // namespace tbhost
