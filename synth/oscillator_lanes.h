// The oscillators of a few voices side by side, for the vector kernels.
//
// A lane is one voice: its state u, w, its coefficient and its output gain,
// each held in double precision (u, w and the coefficient are floats of the
// voice, widened exactly). A kernel advances every lane of a group by a
// stretch of samples with the voice's own arithmetic,
//     u = float(u - c * w);  w = float(w + c * u);  out = float(gain * u),
// and writes each lane's outputs into that lane's column.
//
// This header holds plain data and declarations only: the kernels are compiled
// for different instruction sets, and nothing inline may be shared with them.
#pragma once

constexpr int kMaxLanes = 4;

struct alignas(32) OscillatorLanes {
    double u[kMaxLanes];
    double w[kMaxLanes];
    double coefficient[kMaxLanes];
    double gain[kMaxLanes];
    // Lane l's output for sample t goes to column[l][t].
    float* column[kMaxLanes];
};

// Groups a kernel advances together: their recursions are independent chains,
// and interleaving them keeps the processor busy while each chain waits.
constexpr int kMaxBatch = 8;

// Advances the lanes of groups[0..count-1] (count 1..kMaxBatch) over the
// samples from..to-1.
using OscillateFunction = void (*)(OscillatorLanes* const* groups, int count, int from, int to);

// out[t] = the sum, in a float accumulator starting at +0 and in row order, of
// rows[r * stride + t] for r = 0..rowCount-1, for t = 0..length-1.
using SumRowsFunction = void (*)(const float* rows, int stride, int rowCount, int length,
                                 float* out);

struct OscillatorKernel {
    const char* name;
    int lanes;  // voices per group, at most kMaxLanes
    OscillateFunction oscillate;
    SumRowsFunction sumRows;
};

// Two voices per group in SSE2 registers: the baseline of every x86 build.
extern const OscillatorKernel kSse2Kernel;
// Four voices per group in AVX2 registers; only for a processor that has AVX2.
extern const OscillatorKernel kAvx2Kernel;
