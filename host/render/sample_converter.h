// Rendered samples made ready for a file: scaled by the output gain, then,
// for integer encodings, rounded to the nearest step and held inside the
// range, with TPDF dither when asked for. Full scale is 1.0 = 2^(bits-1) steps,
// the scale readers divide by, so a sample that fits comes back within half a
// step. Samples beyond full scale are clipped and counted.
//
// Used from one thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tbhost {

// The triangular dither noise of one sample: the sum of two uniform values of
// one step each, minus one step, from a fixed seed so renders repeat exactly.
class TpdfDither {
public:
    // In steps, from -1 to 1.
    double next();

private:
    std::uint32_t uniformBits();
    std::uint64_t state = 0x853C49E6748FEA9Bull;
};

class SampleConverter {
public:
    // bits: 16 or 24 for integers, 0 for float output.
    SampleConverter(int bits, double gain, bool dither)
        : bitCount(bits), scale(gain), dithered(dither && bits > 0) {}

    // Writes count integers left-justified in 32 bits (the top bits hold the
    // sample, as libsndfile takes them for every integer encoding).
    void toIntegers(const float* in, std::size_t count, std::int32_t* out);
    // Writes count floats times the gain; out may be in.
    void toFloats(const float* in, std::size_t count, float* out);

    void setGain(double gain) { scale = gain; }

    // Samples beyond full scale (after the gain) so far.
    std::int64_t clippedSamples() const { return clipped; }

private:
    int bitCount;
    double scale;
    bool dithered;
    TpdfDither dither;
    std::int64_t clipped = 0;
};

}  // namespace tbhost
