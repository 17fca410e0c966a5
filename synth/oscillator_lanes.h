// The oscillators of a few voices side by side, for the vector kernels.
//
// A lane is one voice: its state u, w, its coefficient and its output gain,
// each held in double precision (u, w and the coefficient are floats of the
// voice, widened exactly). A kernel advances every lane of a group by a
// stretch of samples with the voice's own arithmetic,
//     u = float(u - c * w);  w = float(w + c * u);  out = float(gain * u),
// and writes each lane's outputs into that lane's column. The gain is either
// the lane's own, for the whole stretch, or read for every sample from a
// schedule, when the envelopes were stepped ahead of the oscillators.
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
    // Lane l's gain for sample t is gains[t * gainStride + l] (aligned to 32
    // bytes): gains is the lanes' own gain with stride 0, or a schedule with
    // stride kMaxLanes.
    const double* gains;
    int gainStride;
};

// The amplitude envelopes of a group's lanes, stepped by a kernel while the
// pitch envelopes are off, with the envelope's own arithmetic (envelope.h):
// a step every sixth sample moves each lane along the shape table by its
// stage's move and sets its value; the lane's gain is value x velocity.
// Filled from the voices at the start of a run and written back at its end.
struct alignas(32) EnvelopeLanes {
    double attackMove[kMaxLanes];   // 5 x the attack rate
    double decayMove[kMaxLanes];    // -5 x the decay rate
    double releaseMove[kMaxLanes];  // -5 x the release rate
    double sustain[kMaxLanes];
    double releaseStart[kMaxLanes];
    double velocity[kMaxLanes];
    float sustainLevel[kMaxLanes];  // the sustain, as the voice holds it
    float position[kMaxLanes];
    float value[kMaxLanes];
    int stage[kMaxLanes];     // an EnvelopeStage; any other value: a lane without a voice (moves 0)
    int released[kMaxLanes];  // all bits set when the note is released
    int ended[kMaxLanes];     // all bits set once its release has ended
    // Set by a kernel: the sample of the step that ended the lane's release
    // in its last call, else -1.
    int endedAt[kMaxLanes];
};

// Steps the envelopes of groups lanes[0..count-1], the shape table given
// widened to double (entries exact): group g at the samples nextSteps[g],
// nextSteps[g] + 6, ... before `to`, and writes every lane's gain for the
// samples 0..to-1 into gains[g][t * kMaxLanes + l]. Leaves in nextSteps[g]
// the group's first step sample at or after `to`. A few groups' steps are
// interleaved at a time, so that their chains overlap.
using StepEnvelopesFunction = void (*)(EnvelopeLanes* const* lanes, double* const* gains,
                                       int* nextSteps, int count, const double* shapeTable,
                                       int to);

// Advances the lanes of groups[0..count-1] over the samples from..to-1 as
// OscillateFunction does, stepping their envelopes inside the same loop
// (group g at nextSteps[g], nextSteps[g] + 6, ...) as StepEnvelopesFunction
// would, the gains held in registers instead of a schedule: for a run of few
// voices the steps' chains then overlap the oscillators'. It stops before a
// step that would end a lane's release (that end needs the run renderer):
// answers the sample it reached, `to` when none ended; nextSteps[g] is then
// the group's step not taken. The envelopes' state is written back either way.
using OscillateSteppingFunction = int (*)(OscillatorLanes* const* groups,
                                          EnvelopeLanes* const* envelopes, int* nextSteps,
                                          int count, const double* shapeTable, int from, int to);

// Groups a kernel advances together: their recursions are independent chains,
// and interleaving them keeps the processor busy while each chain waits. Past
// a kernel's own batch (OscillatorKernel::batch), the state no longer fits the
// registers and the spills cost more than the overlap gains.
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
    int batch;  // groups per call that keep the processor busiest, at most kMaxBatch
    OscillateFunction oscillate;
    SumRowsFunction sumRows;
    // Null where the envelopes are stepped voice by voice instead.
    StepEnvelopesFunction stepEnvelopes;
    // Null where the steps are taken ahead of the oscillators.
    OscillateSteppingFunction oscillateStepping;
    // The most groups oscillateStepping takes (1..kMaxBatch); 0 when null.
    int steppingBatch;
};

// Two voices per group in plain C++: every build has it, and builds for
// processors other than x86 render their runs with it.
extern const OscillatorKernel kPortableKernel;
// Two voices per group in SSE2 registers: the baseline of every x86 build.
extern const OscillatorKernel kSse2Kernel;
// Four voices per group in AVX2 registers, and two per group in SSE
// registers (for runs of one or two voices: the shorter chain); only for a
// processor that has AVX2 and FMA. Batches of few groups run the recursion in
// floats with fused multiply-adds, each step checked against the arithmetic
// above (see oscillator_kernel_avx2.cpp).
extern const OscillatorKernel kAvx2Kernel;
extern const OscillatorKernel kAvx2PairKernel;
// The four-lane groups two to a register, eight lanes, in AVX-512 registers
// (its own oscillators, the AVX2 kernel's steps and sums); only for a
// processor that has AVX-512 F, DQ and VL besides AVX2 and FMA.
const OscillatorKernel& avx512Kernel();
extern const OscillateFunction kAvx512Oscillate;
// The AVX2 kernel takes batches of up to this many groups on its float chain.
constexpr int kAvx2ShortChainBatch = 3;
