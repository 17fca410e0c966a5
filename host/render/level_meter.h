// Peak and RMS level of rendered audio, over all channels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tbhost {

class LevelMeter {
public:
    // Adds frames of every channel; the peak is exact, NaN samples leave it
    // alone; they and infinities carry into the RMS.
    void add(const float* const* channels, int channelCount, int frames);
    // Adds count samples as a float file holds them, channels interleaved.
    void addSamples(const float* samples, std::size_t count);
    // The same for two channels whose samples are equal, frame by frame (count
    // even): the sums addSamples makes, bit for bit, of half the work.
    void addEqualPairs(const float* samples, std::size_t count);
    // Adds count integer samples left-justified in 32 bits, as an integer
    // file holds them: full scale is 2^31.
    void addSteps(const std::int32_t* samples, std::size_t count);

    double peak() const { return peakLevel; }  // largest magnitude, 1.0 = full scale
    double rms() const;                        // root of the mean square of all samples
    double sumOfSquares() const { return squares; }  // of all samples, in double precision

    // 20 log10(level); minus infinity for silence.
    static double toDbfs(double level);

private:
    double peakLevel = 0.0;
    double squares = 0.0;
    std::int64_t samples = 0;
};

// The largest magnitude of rendered audio, NaN samples left alone: all a
// render needs of its output before the gain (to normalize it, and to tell
// how loud its clipped samples were), at the cost of reading it.
class PeakMeter {
public:
    void add(const float* const* channels, int channelCount, int frames);
    double peak() const { return peakLevel; }

private:
    double peakLevel = 0.0;
};

}  // namespace tbhost
