// The oscillator kernels for processors with AVX2 and FMA: four lanes in AVX2
// registers, and two in SSE registers for runs of one or two voices, whose
// serial chain is what costs. Called only where the processor has both.
//
// Fused multiply-adds change no result here: the recursion's products c w and
// c u multiply two floats, which double precision holds exactly, so the fused
// and the separate forms round the same exact sum once. Every other product
// (the output gain, the envelope's curve) is rounded as written: the file is
// compiled without contraction.
//
// Self-contained on purpose: it includes no header with inline code, so that
// no AVX2 copy of a shared inline function can reach the rest of the program.
#include <immintrin.h>

#include "envelope_constants.h"
#include "oscillator_lanes.h"

namespace {

constexpr int kLanes = 4;

inline __m128 oscillate(__m256d& u, __m256d& w, __m256d c, __m256d gain) {
    u = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_fnmadd_pd(c, w, u)));  // u - c w
    w = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_fmadd_pd(c, u, w)));   // w + c u
    return _mm256_cvtpd_ps(_mm256_mul_pd(gain, u));
}

// The same for two lanes, in the low half of the result.
inline __m128 oscillatePair(__m128d& u, __m128d& w, __m128d c, __m128d gain) {
    u = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_fnmadd_pd(c, w, u)));
    w = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_fmadd_pd(c, u, w)));
    return _mm_cvtpd_ps(_mm_mul_pd(gain, u));
}

// The gain of a group's lanes at sample t.
inline __m256d gainAt(const OscillatorLanes* group, int t) {
    return _mm256_load_pd(group->gains + t * group->gainStride);
}

// A group's four staged sets of lane outputs into its columns from sample t:
// samples x lanes turned into lanes x samples.
__attribute__((always_inline)) inline void storeStaged(const OscillatorLanes* group,
                                                      const float (*staged)[4], int t) {
    __m128 o0 = _mm_load_ps(staged[0]);
    __m128 o1 = _mm_load_ps(staged[1]);
    __m128 o2 = _mm_load_ps(staged[2]);
    __m128 o3 = _mm_load_ps(staged[3]);
    _MM_TRANSPOSE4_PS(o0, o1, o2, o3);
    _mm_storeu_ps(group->column[0] + t, o0);
    _mm_storeu_ps(group->column[1] + t, o1);
    _mm_storeu_ps(group->column[2] + t, o2);
    _mm_storeu_ps(group->column[3] + t, o3);
}

// The last samples of a stretch, t..to-1, one at a time the voice's way, and
// the lanes' state stored back.
template <int Count>
__attribute__((always_inline)) inline void finishBatch(OscillatorLanes* const* groups, __m256d* u,
                                                      __m256d* w, int t, int to) {
    for (; t < to; ++t) {
#pragma GCC unroll 8
        for (int g = 0; g < Count; ++g) {
            const __m256d c = _mm256_load_pd(groups[g]->coefficient);
            const __m128 o = oscillate(u[g], w[g], c, gainAt(groups[g], t));
            _mm_store_ss(groups[g]->column[0] + t, o);
            _mm_store_ss(groups[g]->column[1] + t, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
            _mm_store_ss(groups[g]->column[2] + t, _mm_shuffle_ps(o, o, _MM_SHUFFLE(2, 2, 2, 2)));
            _mm_store_ss(groups[g]->column[3] + t, _mm_shuffle_ps(o, o, _MM_SHUFFLE(3, 3, 3, 3)));
        }
    }
#pragma GCC unroll 8
    for (int g = 0; g < Count; ++g) {
        _mm256_store_pd(groups[g]->u, u[g]);
        _mm256_store_pd(groups[g]->w, w[g]);
    }
}

template <int Count>
void oscillateBatch(OscillatorLanes* const* groups, int from, int to) {
    __m256d u[Count], w[Count];
#pragma GCC unroll 8
    for (int g = 0; g < Count; ++g) {
        u[g] = _mm256_load_pd(groups[g]->u);
        w[g] = _mm256_load_pd(groups[g]->w);
    }
    int t = from;
    // Four samples at a time, turned from samples x lanes into lanes x samples.
    for (; t + 4 <= to; t += 4) {
        alignas(16) float staged[Count][4][4];
        for (int s = 0; s < 4; ++s) {
#pragma GCC unroll 8
            for (int g = 0; g < Count; ++g) {
                const __m256d c = _mm256_load_pd(groups[g]->coefficient);
                _mm_store_ps(staged[g][s],
                             oscillate(u[g], w[g], c, gainAt(groups[g], t + s)));
            }
        }
#pragma GCC unroll 8
        for (int g = 0; g < Count; ++g) storeStaged(groups[g], staged[g], t);
    }
    finishBatch<Count>(groups, u, w, t, to);
}

// The bits in which the float lanes of a and b differ.
inline __m128i differing(__m128 a, __m128 b) {
    return _mm_xor_si128(_mm_castps_si128(a), _mm_castps_si128(b));
}

// Four samples of a batch's groups from the floats u, w, the voice's way (the
// rare case of the float chain below).
template <int Count>
__attribute__((noinline)) void redoSamples(OscillatorLanes* const* groups, int t, __m128* u,
                                           __m128* w, float (*staged)[4][4]) {
    for (int g = 0; g < Count; ++g) {
        __m256d uWide = _mm256_cvtps_pd(u[g]);
        __m256d wWide = _mm256_cvtps_pd(w[g]);
        const __m256d c = _mm256_load_pd(groups[g]->coefficient);
        for (int s = 0; s < 4; ++s) {
            _mm_store_ps(staged[g][s], oscillate(uWide, wWide, c, gainAt(groups[g], t + s)));
        }
        u[g] = _mm256_cvtpd_ps(uWide);
        w[g] = _mm256_cvtpd_ps(wWide);
    }
}

// A batch of few groups waits on its chains, so it takes shorter ones: the
// recursion in floats with fused multiply-adds, float(u - c w) rounded once
// from the exact value. The voice rounds that value to double first and then
// to float, which lands elsewhere only when the double lies exactly halfway
// between two floats. So every step is also done the voice's way, from the
// chain's own values and off the chain, and compared bit for bit; a set of
// four samples with any difference is done again the voice's way. When every
// step agrees, the chain is the voice's, sample by sample. Each check costs
// more work than the chain saves waiting once many groups keep the processor
// busy: only for batches of up to kShortChainBatch groups.
constexpr int kShortChainBatch = kAvx2ShortChainBatch;
constexpr int atMostShortChain(int count) { return count < kShortChainBatch ? count : kShortChainBatch; }

template <int Count>
void oscillateShortChainBatch(OscillatorLanes* const* groups, int from, int to) {
    __m128 u[Count], w[Count], cFloat[Count];
    __m256d uWide[Count], wWide[Count], c[Count];
#pragma GCC unroll 8
    for (int g = 0; g < Count; ++g) {
        uWide[g] = _mm256_load_pd(groups[g]->u);
        wWide[g] = _mm256_load_pd(groups[g]->w);
        c[g] = _mm256_load_pd(groups[g]->coefficient);
        u[g] = _mm256_cvtpd_ps(uWide[g]);
        w[g] = _mm256_cvtpd_ps(wWide[g]);
        cFloat[g] = _mm256_cvtpd_ps(c[g]);
    }
    int t = from;
    for (; t + 4 <= to; t += 4) {
        alignas(16) float staged[Count][4][4];
        __m128 uBefore[Count], wBefore[Count];
        __m128i differs = _mm_setzero_si128();
        for (int s = 0; s < 4; ++s) {
#pragma GCC unroll 8
            for (int g = 0; g < Count; ++g) {
                if (s == 0) {
                    uBefore[g] = u[g];
                    wBefore[g] = w[g];
                }
                u[g] = _mm_fnmadd_ps(cFloat[g], w[g], u[g]);  // the chain
                const __m128 uVoice = _mm256_cvtpd_ps(_mm256_fnmadd_pd(c[g], wWide[g], uWide[g]));
                uWide[g] = _mm256_cvtps_pd(u[g]);
                w[g] = _mm_fmadd_ps(cFloat[g], u[g], w[g]);
                const __m128 wVoice = _mm256_cvtpd_ps(_mm256_fmadd_pd(c[g], uWide[g], wWide[g]));
                wWide[g] = _mm256_cvtps_pd(w[g]);
                differs = _mm_or_si128(differs, _mm_or_si128(differing(u[g], uVoice),
                                                             differing(w[g], wVoice)));
                _mm_store_ps(staged[g][s],
                             _mm256_cvtpd_ps(_mm256_mul_pd(gainAt(groups[g], t + s), uWide[g])));
            }
        }
        if (__builtin_expect(!_mm_testz_si128(differs, differs), 0)) {
            for (int g = 0; g < Count; ++g) {
                u[g] = uBefore[g];
                w[g] = wBefore[g];
            }
            redoSamples<Count>(groups, t, u, w, staged);
            for (int g = 0; g < Count; ++g) {
                uWide[g] = _mm256_cvtps_pd(u[g]);
                wWide[g] = _mm256_cvtps_pd(w[g]);
            }
        }
#pragma GCC unroll 8
        for (int g = 0; g < Count; ++g) storeStaged(groups[g], staged[g], t);
    }
    finishBatch<Count>(groups, uWide, wWide, t, to);
}

void oscillateAvx2(OscillatorLanes* const* groups, int count, int from, int to) {
    static_assert(kShortChainBatch <= 4, "the dispatch below takes up to four");
    if (count <= kShortChainBatch) {
        switch (count) {
            case 1: oscillateShortChainBatch<1>(groups, from, to); return;
            case 2: oscillateShortChainBatch<atMostShortChain(2)>(groups, from, to); return;
            case 3: oscillateShortChainBatch<atMostShortChain(3)>(groups, from, to); return;
            default: oscillateShortChainBatch<atMostShortChain(4)>(groups, from, to); return;
        }
    }
    switch (count) {
        case 1: oscillateBatch<1>(groups, from, to); break;
        case 2: oscillateBatch<2>(groups, from, to); break;
        case 3: oscillateBatch<3>(groups, from, to); break;
        case 4: oscillateBatch<4>(groups, from, to); break;
        case 5: oscillateBatch<5>(groups, from, to); break;
        case 6: oscillateBatch<6>(groups, from, to); break;
        case 7: oscillateBatch<7>(groups, from, to); break;
        default: oscillateBatch<8>(groups, from, to); break;
    }
}

void sumRowsAvx2(const float* rows, int stride, int rowCount, int length, float* out) {
    int t = 0;
    // Each sample's sum is one chain through the rows: four sets of samples
    // go side by side so that the chains overlap.
    for (; t + 32 <= length; t += 32) {
        __m256 sum[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(),
                         _mm256_setzero_ps()};
        const float* row = rows + t;
        for (int r = 0; r < rowCount; ++r, row += stride) {
            for (int k = 0; k < 4; ++k) sum[k] = _mm256_add_ps(sum[k], _mm256_loadu_ps(row + 8 * k));
        }
        for (int k = 0; k < 4; ++k) _mm256_storeu_ps(out + t + 8 * k, sum[k]);
    }
    for (; t + 8 <= length; t += 8) {
        __m256 sum = _mm256_setzero_ps();
        const float* row = rows + t;
        for (int r = 0; r < rowCount; ++r, row += stride) {
            sum = _mm256_add_ps(sum, _mm256_loadu_ps(row));
        }
        _mm256_storeu_ps(out + t, sum);
    }
    for (; t < length; ++t) {
        __m128 sum = _mm_setzero_ps();
        const float* row = rows + t;
        for (int r = 0; r < rowCount; ++r, row += stride) sum = _mm_add_ss(sum, _mm_load_ss(row));
        _mm_store_ss(out + t, sum);
    }
}

// Two lanes per group, as the SSE2 kernel lays them out.
//
// A run of one or two voices waits on its chain, so it takes a shorter one:
// the recursion in floats with fused multiply-adds, float(u - c w) rounded
// once from the exact value. The voice rounds that value to double first and
// then to float, which lands elsewhere only when the double lies exactly
// halfway between two floats. So every step is also done the voice's way and
// compared bit for bit; a span with any difference is done again the voice's
// way. When every step agrees, the chain is the voice's, sample by sample.
//
// The chain runs a span ahead and keeps each sample's u and w; the check and
// the outputs follow, two samples to a register, from the kept values. They
// hang on no chain, so the processor takes them beside the next span's chain,
// which then costs little more than its two multiply-adds a sample.
constexpr int kPairSpan = 24;  // samples per check; a multiple of 4

// A group's chain values over a span: [2 j], [2 j + 1] hold lanes 0 and 1
// after the span's sample j - 1, [0] and [1] those before the span.
struct alignas(32) PairSpanValues {
    float u[2 * (kPairSpan + 1) + 2];
    float w[2 * (kPairSpan + 1) + 2];
};

// Lanes 0 and 1 of v at values[0], values[1].
inline void storeTwo(float* values, __m128 v) {
    _mm_store_sd(reinterpret_cast<double*>(values), _mm_castps_pd(v));
}
inline __m128 loadTwo(const float* values) {
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(values)));
}

// The gains of a span's samples: the lanes' own or their schedule's ...
struct LaneGains {
    const double* gains;  // the span's first sample
    int stride;
    __m128d at(int s) const { return _mm_load_pd(gains + s * stride); }
    __m256d twoAt(int s) const {
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(at(s)), at(s + 1), 1);
    }
};
// ... or the ones the kernel's own steps gave, two a sample.
struct SteppedGains {
    const double* gains;  // the span's first sample, 32-byte aligned
    __m128d at(int s) const { return _mm_load_pd(gains + 2 * s); }
    __m256d twoAt(int s) const { return _mm256_load_pd(gains + 2 * s); }
};

// The span's n samples again, the voice's way, from the values before it
// (the rare case): outputs to the columns, chain values kept.
template <class Gains>
__attribute__((noinline)) void redoPairSpan(PairSpanValues& values, __m128d c, const Gains& gains,
                                            int n, float* column0, float* column1) {
    __m128d uWide = _mm_cvtps_pd(loadTwo(values.u));
    __m128d wWide = _mm_cvtps_pd(loadTwo(values.w));
    for (int s = 0; s < n; ++s) {
        const __m128 o = oscillatePair(uWide, wWide, c, gains.at(s));
        storeTwo(values.u + 2 * (s + 1), _mm_cvtpd_ps(uWide));
        storeTwo(values.w + 2 * (s + 1), _mm_cvtpd_ps(wWide));
        _mm_store_ss(column0 + s, o);
        _mm_store_ss(column1 + s, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
    }
}

// The check of a span's n samples and their outputs into the columns;
// false where some step differs from the voice's (the outputs are then not
// the voice's either).
template <class Gains>
__attribute__((always_inline)) inline bool checkPairSpan(const PairSpanValues& values, __m128d c,
                                                        const Gains& gains, int n,
                                                        float* column0, float* column1) {
    const __m256d c2 = _mm256_insertf128_pd(_mm256_castpd128_pd256(c), c, 1);
    __m128i differs = _mm_setzero_si128();
    int s = 0;
    for (; s + 4 <= n; s += 4) {
        __m128 o[2];
        for (int k = 0; k < 2; ++k) {
            const int i = s + 2 * k;
            // Samples i and i + 1, lanes 0, 1, 0, 1: the values before and after each.
            const __m128 uBefore = _mm_load_ps(values.u + 2 * i);
            const __m128 wBefore = _mm_load_ps(values.w + 2 * i);
            const __m128 uAfter = _mm_loadu_ps(values.u + 2 * i + 2);
            const __m128 wAfter = _mm_loadu_ps(values.w + 2 * i + 2);
            const __m256d uAfterWide = _mm256_cvtps_pd(uAfter);
            const __m256d wBeforeWide = _mm256_cvtps_pd(wBefore);
            const __m128 uVoice =
                _mm256_cvtpd_ps(_mm256_fnmadd_pd(c2, wBeforeWide, _mm256_cvtps_pd(uBefore)));
            const __m128 wVoice = _mm256_cvtpd_ps(_mm256_fmadd_pd(c2, uAfterWide, wBeforeWide));
            differs = _mm_or_si128(differs, _mm_or_si128(differing(uAfter, uVoice),
                                                         differing(wAfter, wVoice)));
            o[k] = _mm256_cvtpd_ps(_mm256_mul_pd(gains.twoAt(i), uAfterWide));
        }
        _mm_storeu_ps(column0 + s, _mm_shuffle_ps(o[0], o[1], _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(column1 + s, _mm_shuffle_ps(o[0], o[1], _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; s < n; ++s) {
        const __m128 uAfter = loadTwo(values.u + 2 * s + 2);
        const __m128 wAfter = loadTwo(values.w + 2 * s + 2);
        const __m128d uAfterWide = _mm_cvtps_pd(uAfter);
        const __m128d wBeforeWide = _mm_cvtps_pd(loadTwo(values.w + 2 * s));
        const __m128 uVoice =
            _mm_cvtpd_ps(_mm_fnmadd_pd(c, wBeforeWide, _mm_cvtps_pd(loadTwo(values.u + 2 * s))));
        const __m128 wVoice = _mm_cvtpd_ps(_mm_fmadd_pd(c, uAfterWide, wBeforeWide));
        differs = _mm_or_si128(differs, _mm_or_si128(differing(uAfter, uVoice),
                                                     differing(wAfter, wVoice)));
        const __m128 o = _mm_cvtpd_ps(_mm_mul_pd(gains.at(s), uAfterWide));
        _mm_store_ss(column0 + s, o);
        _mm_store_ss(column1 + s, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    return _mm_testz_si128(differs, differs);
}

// The pair groups' chains, in floats (the two high lanes stay 0), with their
// coefficients. The spans' values are the caller's: held in one object with
// the chains, they led the compiler to keep the chains in memory too, at
// twice the cost for some span lengths.
template <int Count>
struct PairChains {
    __m128 u[Count], w[Count], cFloat[Count];
    __m128d c[Count];

    explicit PairChains(OscillatorLanes* const* groups) {
#pragma GCC unroll 8
        for (int g = 0; g < Count; ++g) {
            u[g] = _mm_cvtpd_ps(_mm_load_pd(groups[g]->u));
            w[g] = _mm_cvtpd_ps(_mm_load_pd(groups[g]->w));
            c[g] = _mm_load_pd(groups[g]->coefficient);
            cFloat[g] = _mm_cvtpd_ps(c[g]);
        }
    }

    __attribute__((always_inline)) inline void startSpan(PairSpanValues* values) const {
#pragma GCC unroll 8
        for (int g = 0; g < Count; ++g) {
            storeTwo(values[g].u, u[g]);
            storeTwo(values[g].w, w[g]);
        }
    }

    // Sample s of the span, every group.
    __attribute__((always_inline)) inline void advance(PairSpanValues* values, int s) {
#pragma GCC unroll 8
        for (int g = 0; g < Count; ++g) {
            u[g] = _mm_fnmadd_ps(cFloat[g], w[g], u[g]);  // the chain
            w[g] = _mm_fmadd_ps(cFloat[g], u[g], w[g]);
            storeTwo(values[g].u + 2 * (s + 1), u[g]);
            storeTwo(values[g].w + 2 * (s + 1), w[g]);
        }
    }

    // Checks group g's n samples, writes their outputs from column sample t,
    // and where a step differs does the span again the voice's way and takes
    // the chain on from there.
    template <class Gains>
    __attribute__((always_inline)) inline void finishSpan(PairSpanValues* values,
                                                         OscillatorLanes* const* groups, int g,
                                                         const Gains& gains, int t, int n) {
        float* const column0 = groups[g]->column[0] + t;
        float* const column1 = groups[g]->column[1] + t;
        if (__builtin_expect(!checkPairSpan(values[g], c[g], gains, n, column0, column1), 0)) {
            redoPairSpan(values[g], c[g], gains, n, column0, column1);
            u[g] = loadTwo(values[g].u + 2 * n);
            w[g] = loadTwo(values[g].w + 2 * n);
        }
    }

    void store(OscillatorLanes* const* groups) const {
#pragma GCC unroll 8
        for (int g = 0; g < Count; ++g) {
            _mm_store_pd(groups[g]->u, _mm_cvtps_pd(u[g]));
            _mm_store_pd(groups[g]->w, _mm_cvtps_pd(w[g]));
        }
    }
};

template <int Count>
void oscillatePairBatch(OscillatorLanes* const* groups, int from, int to) {
    PairChains<Count> chains(groups);
    PairSpanValues values[Count];
    for (int t = from; t < to; t += kPairSpan) {
        const int n = to - t < kPairSpan ? to - t : kPairSpan;
        chains.startSpan(values);
        for (int s = 0; s < n; ++s) chains.advance(values, s);
#pragma GCC unroll 8
        for (int g = 0; g < Count; ++g) {
            const LaneGains gains{groups[g]->gains + t * groups[g]->gainStride, groups[g]->gainStride};
            chains.finishSpan(values, groups, g, gains, t, n);
        }
    }
    chains.store(groups);
}

void oscillatePairs(OscillatorLanes* const* groups, int count, int from, int to) {
    switch (count) {
        case 1: oscillatePairBatch<1>(groups, from, to); break;
        case 2: oscillatePairBatch<2>(groups, from, to); break;
        case 3: oscillatePairBatch<3>(groups, from, to); break;
        case 4: oscillatePairBatch<4>(groups, from, to); break;
        case 5: oscillatePairBatch<5>(groups, from, to); break;
        case 6: oscillatePairBatch<6>(groups, from, to); break;
        case 7: oscillatePairBatch<7>(groups, from, to); break;
        default: oscillatePairBatch<8>(groups, from, to); break;
    }
}

__m128i load4(const int* values) { return _mm_load_si128(reinterpret_cast<const __m128i*>(values)); }
void store4(int* values, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(values), v); }
__m128i stageIs(__m128i stage, int value) { return _mm_cmpeq_epi32(stage, _mm_set1_epi32(value)); }
__m256d wide(__m128i mask) { return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(mask)); }
__m128 floats(__m128i mask) { return _mm_castsi128_ps(mask); }
__m128i bits(__m128 mask) { return _mm_castps_si128(mask); }

// The table's entries at four indices (the masked gather, whose lanes all
// start defined).
__m256d lookUp(const double* table, __m128i index) {
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, index, all, 8);
}

// The same where only the first two lanes hold voices (a pair group, or a
// part-filled group of four): two loads instead of a gather; the other lanes
// read 0, which no lane without a voice keeps (it neither moves nor takes a
// value).
__m256d lookUpLanes(const double* table, __m128i index, __m128i live) {
    if ((_mm_movemask_ps(floats(live)) & 0xC) != 0) return lookUp(table, index);
    const __m128d two = _mm_loadh_pd(_mm_load_sd(table + _mm_cvtsi128_si32(index)),
                                     table + _mm_extract_epi32(index, 1));
    return _mm256_insertf128_pd(_mm256_setzero_pd(), two, 0);
}

// What a step changes, held in registers across a group's steps.
struct LaneSteps {
    __m128i stage;
    __m128 position;
    __m128 value;
    __m128i ended;
    __m128i endedAt;
};

LaneSteps loadSteps(const EnvelopeLanes& e) {
    return LaneSteps{load4(e.stage), _mm_load_ps(e.position), _mm_load_ps(e.value), load4(e.ended),
                     _mm_set1_epi32(-1)};
}

void storeSteps(EnvelopeLanes& e, const LaneSteps& state) {
    store4(e.stage, state.stage);
    _mm_store_ps(e.position, state.position);
    _mm_store_ps(e.value, state.value);
    store4(e.ended, state.ended);
    store4(e.endedAt, state.endedAt);
}

// One envelope step of the four lanes at sample t, lane by lane what
// Envelope::step does for an amplitude envelope. Written for few conversions,
// which are what this costs: exact float steps stand in where they can.
// What a step of four lanes knows at compile time: that every lane moves in
// one stage (the common case: the notes of a group sound together), or that
// the stages are mixed.
enum StepKind { kMixedStages, kAllAttack, kAllDecay, kAllRelease };

// Every lane: all bits of a 32-bit mask, or none.
__m128i allLanes(bool set) { return _mm_set1_epi32(set ? -1 : 0); }

// A lane that holds no voice (stage outside the four) takes part in a step
// of one stage only as far as it cannot change: its moves are 0 and its
// stage stays.
template <StepKind Kind>
__attribute__((always_inline)) inline void stepLanes(LaneSteps& state, const EnvelopeLanes& e,
                                                    const double* table, int t, __m128i live) {
    const __m128i stage = state.stage;
    __m128i attacking = Kind == kAllAttack ? live : allLanes(false);
    __m128i decaying = Kind == kAllDecay ? live : allLanes(false);
    __m128i releasing = Kind == kAllRelease ? live : allLanes(false);
    __m128i sustaining = allLanes(false);
    __m128i moving = allLanes(true);
    if constexpr (Kind == kMixedStages) {
        const __m128i released = load4(e.released);
        attacking = _mm_andnot_si128(released, stageIs(stage, kStageAttack));
        decaying = _mm_andnot_si128(released, stageIs(stage, kStageDecay));
        sustaining = stageIs(stage, kStageSustain);
        releasing = stageIs(stage, kStageRelease);
        moving = _mm_or_si128(_mm_or_si128(attacking, decaying), releasing);
    }

    // The position rounded to the nearest entry, ties to even (nearestTableIndex):
    // the floor, then the fraction above it, exact in float (both lie within
    // one unit of each other), and a step up past one half.
    const __m128 p = state.position;
    const __m128i one = _mm_set1_epi32(1);
    __m128i index = _mm_cvttps_epi32(p);
    __m128 floor = _mm_cvtepi32_ps(index);
    const __m128 above = _mm_cmpgt_ps(floor, p);
    index = _mm_add_epi32(index, bits(above));
    floor = _mm_sub_ps(floor, _mm_and_ps(above, _mm_set1_ps(1.0f)));
    const __m128 fraction = _mm_sub_ps(p, floor);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(index, one), one);
    const __m128i up = _mm_or_si128(bits(_mm_cmpgt_ps(fraction, half)),
                                    _mm_and_si128(bits(_mm_cmpeq_ps(fraction, half)), odd));
    index = _mm_sub_epi32(index, up);
    // p - index: the fraction, less one where rounded up (exact, as it lies in [-1/2, 1)).
    const __m256d f =
        _mm256_cvtps_pd(_mm_sub_ps(fraction, _mm_and_ps(floats(up), _mm_set1_ps(1.0f))));
    // A lane that reads no table reads entry 0, so that every read stays inside.
    if constexpr (Kind == kMixedStages) index = _mm_and_si128(index, moving);
    // The attack reads the entry above; decay and release the one below, or
    // the first entry again below index 0.5.
    const __m128i above1 = _mm_add_epi32(index, one);
    const __m128i below1 = _mm_max_epi32(_mm_sub_epi32(index, one), _mm_setzero_si128());
    __m128i neighbour = Kind == kAllAttack ? above1 : below1;
    if constexpr (Kind == kMixedStages) neighbour = _mm_blendv_epi8(below1, above1, attacking);

    __m256d entry;
    __m256d next;
    if constexpr (Kind != kMixedStages) {
        // Lanes at one entry (the notes of a chord struck together, or one
        // voice beside lanes without one, which read what lane 0 reads) take
        // two loads instead of two gathers.
        const __m128i first = _mm_shuffle_epi32(index, 0);
        index = _mm_blendv_epi8(first, index, live);
        neighbour = _mm_blendv_epi8(_mm_shuffle_epi32(neighbour, 0), neighbour, live);
        if (_mm_movemask_ps(floats(_mm_cmpeq_epi32(index, first))) == 0xF) {
            entry = _mm256_broadcast_sd(table + _mm_cvtsi128_si32(index));
            next = _mm256_broadcast_sd(table + _mm_cvtsi128_si32(neighbour));
        } else {
            entry = lookUpLanes(table, index, live);
            next = lookUpLanes(table, neighbour, live);
        }
    } else {
        entry = lookUpLanes(table, index, live);
        next = lookUpLanes(table, neighbour, live);
    }
    const __m256d unit = _mm256_set1_pd(1.0);
    // (entry + f (next - entry) + 1) / 2; halving is exact either way.
    const __m256d curve = _mm256_mul_pd(
        _mm256_add_pd(_mm256_add_pd(entry, _mm256_mul_pd(f, _mm256_sub_pd(next, entry))), unit),
        _mm256_set1_pd(0.5));

    // The new value in double for every stage that moves, rounded once; a
    // sustain takes its level, a lane standing still keeps its value.
    const __m256d sustain = _mm256_load_pd(e.sustain);
    const auto decayLevel = [&] {
        return _mm256_add_pd(sustain, _mm256_mul_pd(_mm256_sub_pd(unit, sustain), curve));
    };
    const auto releaseLevel = [&] { return _mm256_mul_pd(_mm256_load_pd(e.releaseStart), curve); };
    __m256d move;
    if constexpr (Kind == kAllAttack) {
        state.value = _mm256_cvtpd_ps(curve);
        move = _mm256_load_pd(e.attackMove);
    } else if constexpr (Kind == kAllDecay) {
        state.value = _mm256_cvtpd_ps(decayLevel());
        move = _mm256_load_pd(e.decayMove);
    } else if constexpr (Kind == kAllRelease) {
        state.value = _mm256_cvtpd_ps(releaseLevel());
        move = _mm256_load_pd(e.releaseMove);
    } else {
        __m256d level = _mm256_blendv_pd(releaseLevel(), decayLevel(), wide(decaying));
        level = _mm256_blendv_pd(level, curve, wide(attacking));
        __m128 value = _mm_blendv_ps(state.value, _mm256_cvtpd_ps(level), floats(moving));
        state.value = _mm_blendv_ps(value, _mm_load_ps(e.sustainLevel), floats(sustaining));
        move = _mm256_load_pd(e.releaseMove);
        move = _mm256_blendv_pd(move, _mm256_load_pd(e.decayMove), wide(decaying));
        move = _mm256_blendv_pd(move, _mm256_load_pd(e.attackMove), wide(attacking));
    }

    const __m128 moved = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(p), move));
    const __m128i pastTop =
        _mm_and_si128(bits(_mm_cmpgt_ps(moved, _mm_set1_ps(kAttackEndPosition))), attacking);
    const __m128i belowEnd = bits(_mm_cmplt_ps(moved, _mm_set1_ps(kStageEndPosition)));
    const __m128i decayEnds = _mm_and_si128(belowEnd, decaying);
    const __m128i releaseEnds = _mm_and_si128(belowEnd, releasing);
    __m128 newPosition = moved;
    __m128i newStage = stage;
    if constexpr (Kind == kMixedStages) newPosition = _mm_blendv_ps(p, moved, floats(moving));
    if constexpr (Kind == kAllAttack || Kind == kMixedStages) {
        newPosition = _mm_blendv_ps(newPosition, _mm_set1_ps(kAmplitudeDecayStart), floats(pastTop));
        newStage = _mm_blendv_epi8(newStage, _mm_set1_epi32(kStageDecay), pastTop);
    }
    if constexpr (Kind == kAllDecay || Kind == kMixedStages) {
        newPosition = _mm_blendv_ps(newPosition, _mm_set1_ps(kStageTopPosition), floats(decayEnds));
        newStage = _mm_blendv_epi8(newStage, _mm_set1_epi32(kStageSustain), decayEnds);
    }
    if constexpr (Kind == kAllRelease || Kind == kMixedStages) {
        newPosition = _mm_blendv_ps(newPosition, _mm_setzero_ps(), floats(releaseEnds));
        newStage = _mm_blendv_epi8(newStage, _mm_set1_epi32(kStageAttack), releaseEnds);
        state.ended = _mm_or_si128(state.ended, releaseEnds);
        state.endedAt = _mm_blendv_epi8(state.endedAt, _mm_set1_epi32(t), releaseEnds);
    }
    state.position = newPosition;
    state.stage = newStage;
}

// One step, by the kind the lanes' stages make: every lane with a voice
// moving in one stage (not released in an attack or decay, or releasing), or
// mixed.
__attribute__((always_inline)) inline void stepLanes(LaneSteps& state, const EnvelopeLanes& e,
                                                    const double* table, int t) {
    const __m128i released = load4(e.released);
    const __m128i stage = state.stage;
    const __m128i live = _mm_and_si128(_mm_cmpgt_epi32(stage, _mm_set1_epi32(-1)),
                                       _mm_cmplt_epi32(stage, _mm_set1_epi32(kStageRelease + 1)));
    const int empty = 0xF & ~_mm_movemask_ps(floats(live));
    const int attacking =
        _mm_movemask_ps(floats(_mm_andnot_si128(released, stageIs(stage, kStageAttack))));
    const int decaying =
        _mm_movemask_ps(floats(_mm_andnot_si128(released, stageIs(stage, kStageDecay))));
    const int releasing = _mm_movemask_ps(floats(stageIs(stage, kStageRelease)));
    if ((attacking | empty) == 0xF) {
        stepLanes<kAllAttack>(state, e, table, t, live);
    } else if ((decaying | empty) == 0xF) {
        stepLanes<kAllDecay>(state, e, table, t, live);
    } else if ((releasing | empty) == 0xF) {
        stepLanes<kAllRelease>(state, e, table, t, live);
    } else {
        stepLanes<kMixedStages>(state, e, table, t, live);
    }
}

__m256d gainOf(const LaneSteps& state, const EnvelopeLanes& e) {
    return _mm256_mul_pd(_mm256_cvtps_pd(state.value), _mm256_load_pd(e.velocity));
}

void fillGains(double* gains, int from, int to, __m256d gain) {
    for (int t = from; t < to; ++t) _mm256_store_pd(gains + t * kMaxLanes, gain);
}

// Groups first..first+Count-1 over the stretch, side by side: their state
// stays in registers from step to step, and their chains overlap.
template <int Count>
void stepGroups(EnvelopeLanes* const* lanes, double* const* gains, int* nextSteps,
                const double* table, int to) {
    LaneSteps state[Count];
    int filled[Count];
    for (int g = 0; g < Count; ++g) {
        state[g] = loadSteps(*lanes[g]);
        filled[g] = 0;
    }
    for (bool stepped = true; stepped;) {
        stepped = false;
        for (int g = 0; g < Count; ++g) {
            const int step = nextSteps[g];
            if (step >= to) continue;
            fillGains(gains[g], filled[g], step, gainOf(state[g], *lanes[g]));
            stepLanes(state[g], *lanes[g], table, step);
            filled[g] = step;
            nextSteps[g] = step + kSamplesPerStep;
            stepped = true;
        }
    }
    for (int g = 0; g < Count; ++g) {
        fillGains(gains[g], filled[g], to, gainOf(state[g], *lanes[g]));
        storeSteps(*lanes[g], state[g]);
    }
}

void stepEnvelopesAvx2(EnvelopeLanes* const* lanes, double* const* gains, int* nextSteps,
                       int count, const double* table, int to) {
    int g = 0;
    for (; g + 4 <= count; g += 4) stepGroups<4>(lanes + g, gains + g, nextSteps + g, table, to);
    for (; g + 2 <= count; g += 2) stepGroups<2>(lanes + g, gains + g, nextSteps + g, table, to);
    if (g < count) stepGroups<1>(lanes + g, gains + g, nextSteps + g, table, to);
}

// The envelope steps of a batch's groups inside the oscillators' loop: a
// group's step falls in at most one set of four samples (steps are six
// apart), and its gain takes over from its own sample on. The steps' chains
// (the positions) are apart from the oscillators', so the processor runs
// them side by side. A step that would end a release is not taken: the batch
// stops before that set of four samples (or that sample, among the last
// ones), every group's steps there undone.
template <int Count>
struct BatchSteps {
    LaneSteps state[Count];
    __m256d gain[Count];
    int next[Count];
    EnvelopeLanes* const* envelopes;
    const double* table;

    BatchSteps(EnvelopeLanes* const* envelopes, const int* nextSteps, const double* table)
        : envelopes(envelopes), table(table) {
        for (int g = 0; g < Count; ++g) {
            state[g] = loadSteps(*envelopes[g]);
            gain[g] = gainOf(state[g], *envelopes[g]);
            next[g] = nextSteps[g];
        }
    }

    // The steps that fall in samples t..t+span-1 and the gains of those
    // samples; false (and nothing changed) where one would end a release.
    __attribute__((always_inline)) inline bool take(int t, int span, __m256d (*gains)[4]) {
        LaneSteps before[Count];
        bool stepped[Count];
        int ends = 0;
        for (int g = 0; g < Count; ++g) {
            stepped[g] = next[g] < t + span;
            if (stepped[g]) {
                before[g] = state[g];
                stepLanes(state[g], *envelopes[g], table, next[g]);
                ends |= _mm_movemask_ps(floats(_mm_xor_si128(state[g].ended, before[g].ended)));
            }
        }
        if (__builtin_expect(ends != 0, 0)) {
            for (int g = 0; g < Count; ++g) {
                if (stepped[g]) state[g] = before[g];
            }
            return false;
        }
        for (int g = 0; g < Count; ++g) {
            for (int s = 0; s < span; ++s) gains[g][s] = gain[g];
            if (stepped[g]) {
                gain[g] = gainOf(state[g], *envelopes[g]);
                for (int s = next[g] - t; s < span; ++s) gains[g][s] = gain[g];
                next[g] += kSamplesPerStep;
            }
        }
        return true;
    }

    void store(int* nextSteps) const {
        for (int g = 0; g < Count; ++g) {
            storeSteps(*envelopes[g], state[g]);
            nextSteps[g] = next[g];
        }
    }
};

// Four samples of a batch's groups from the floats u, w, the voice's way,
// with the samples' gains (the rare case of the float chain).
template <int Count>
__attribute__((noinline)) void redoSamplesWithGains(OscillatorLanes* const* groups, __m128* u,
                                                    __m128* w, const __m256d (*gains)[4],
                                                    float (*staged)[4][4]) {
    for (int g = 0; g < Count; ++g) {
        __m256d uWide = _mm256_cvtps_pd(u[g]);
        __m256d wWide = _mm256_cvtps_pd(w[g]);
        const __m256d c = _mm256_load_pd(groups[g]->coefficient);
        for (int s = 0; s < 4; ++s) _mm_store_ps(staged[g][s], oscillate(uWide, wWide, c, gains[g][s]));
        u[g] = _mm256_cvtpd_ps(uWide);
        w[g] = _mm256_cvtpd_ps(wWide);
    }
}

// oscillateShortChainBatch with the groups' steps in its loop.
template <int Count>
int oscillateShortChainStepping(OscillatorLanes* const* groups, EnvelopeLanes* const* envelopes,
                                int* nextSteps, const double* table, int from, int to) {
    BatchSteps<Count> steps(envelopes, nextSteps, table);
    __m128 u[Count], w[Count], cFloat[Count];
    __m256d uWide[Count], wWide[Count], c[Count];
#pragma GCC unroll 8
    for (int g = 0; g < Count; ++g) {
        uWide[g] = _mm256_load_pd(groups[g]->u);
        wWide[g] = _mm256_load_pd(groups[g]->w);
        c[g] = _mm256_load_pd(groups[g]->coefficient);
        u[g] = _mm256_cvtpd_ps(uWide[g]);
        w[g] = _mm256_cvtpd_ps(wWide[g]);
        cFloat[g] = _mm256_cvtpd_ps(c[g]);
    }
    int reached = to;
    int t = from;
    for (; t + 4 <= to; t += 4) {
        __m256d gains[Count][4];
        if (!steps.take(t, 4, gains)) {
            reached = t;
            break;
        }
        alignas(16) float staged[Count][4][4];
        __m128 uBefore[Count], wBefore[Count];
        __m128i differs = _mm_setzero_si128();
        for (int s = 0; s < 4; ++s) {
#pragma GCC unroll 8
            for (int g = 0; g < Count; ++g) {
                if (s == 0) {
                    uBefore[g] = u[g];
                    wBefore[g] = w[g];
                }
                u[g] = _mm_fnmadd_ps(cFloat[g], w[g], u[g]);  // the chain
                const __m128 uVoice = _mm256_cvtpd_ps(_mm256_fnmadd_pd(c[g], wWide[g], uWide[g]));
                uWide[g] = _mm256_cvtps_pd(u[g]);
                w[g] = _mm_fmadd_ps(cFloat[g], u[g], w[g]);
                const __m128 wVoice = _mm256_cvtpd_ps(_mm256_fmadd_pd(c[g], uWide[g], wWide[g]));
                wWide[g] = _mm256_cvtps_pd(w[g]);
                differs = _mm_or_si128(differs, _mm_or_si128(differing(u[g], uVoice),
                                                             differing(w[g], wVoice)));
                _mm_store_ps(staged[g][s], _mm256_cvtpd_ps(_mm256_mul_pd(gains[g][s], uWide[g])));
            }
        }
        if (__builtin_expect(!_mm_testz_si128(differs, differs), 0)) {
            for (int g = 0; g < Count; ++g) {
                u[g] = uBefore[g];
                w[g] = wBefore[g];
            }
            redoSamplesWithGains<Count>(groups, u, w, gains, staged);
            for (int g = 0; g < Count; ++g) {
                uWide[g] = _mm256_cvtps_pd(u[g]);
                wWide[g] = _mm256_cvtps_pd(w[g]);
            }
        }
#pragma GCC unroll 8
        for (int g = 0; g < Count; ++g) storeStaged(groups[g], staged[g], t);
    }
    for (; reached == to && t < to; ++t) {
        __m256d gains[Count][4];
        if (!steps.take(t, 1, gains)) {
            reached = t;
            break;
        }
#pragma GCC unroll 8
        for (int g = 0; g < Count; ++g) {
            const __m128 o = oscillate(uWide[g], wWide[g], c[g], gains[g][0]);
            _mm_store_ss(groups[g]->column[0] + t, o);
            _mm_store_ss(groups[g]->column[1] + t, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
            _mm_store_ss(groups[g]->column[2] + t, _mm_shuffle_ps(o, o, _MM_SHUFFLE(2, 2, 2, 2)));
            _mm_store_ss(groups[g]->column[3] + t, _mm_shuffle_ps(o, o, _MM_SHUFFLE(3, 3, 3, 3)));
        }
    }
#pragma GCC unroll 8
    for (int g = 0; g < Count; ++g) {
        _mm256_store_pd(groups[g]->u, uWide[g]);
        _mm256_store_pd(groups[g]->w, wWide[g]);
    }
    steps.store(nextSteps);
    return reached;
}

// One group only (the kernel's steppingBatch).
int oscillateSteppingAvx2(OscillatorLanes* const* groups, EnvelopeLanes* const* envelopes,
                          int* nextSteps, int, const double* table, int from, int to) {
    return oscillateShortChainStepping<1>(groups, envelopes, nextSteps, table, from, to);
}

// What a group's steps do while no lane changes stage, worked out once: the
// lanes that move, each one's move, the level it takes from the curve as
// a + b x curve (attack: 0 + 1 x curve; decay: sustain + (1 - sustain) x
// curve; release: 0 + release start x curve, each the same double as
// stepLanes computes), the entry beside the nearest that it reads, and the
// value of a lane that does not move (a sustain's level, else its own).
struct StepPlan {
    __m128i moving;
    __m128i attacking;
    __m128i descending;  // in decay or release
    __m128i beside;      // +1 (attack) or -1 (decay, release)
    __m128 held;
    __m256d move;
    __m256d a;
    __m256d b;
};

StepPlan planSteps(const LaneSteps& state, const EnvelopeLanes& e) {
    const __m128i released = load4(e.released);
    StepPlan plan;
    plan.attacking = _mm_andnot_si128(released, stageIs(state.stage, kStageAttack));
    const __m128i decaying = _mm_andnot_si128(released, stageIs(state.stage, kStageDecay));
    const __m128i releasing = stageIs(state.stage, kStageRelease);
    plan.descending = _mm_or_si128(decaying, releasing);
    plan.moving = _mm_or_si128(plan.attacking, plan.descending);
    plan.beside = _mm_blendv_epi8(_mm_set1_epi32(-1), _mm_set1_epi32(1), plan.attacking);
    plan.held = _mm_blendv_ps(state.value, _mm_load_ps(e.sustainLevel),
                              floats(stageIs(state.stage, kStageSustain)));
    const __m256d zero = _mm256_setzero_pd();
    const __m256d unit = _mm256_set1_pd(1.0);
    const __m256d sustain = _mm256_load_pd(e.sustain);
    __m256d move = _mm256_blendv_pd(zero, _mm256_load_pd(e.releaseMove), wide(releasing));
    move = _mm256_blendv_pd(move, _mm256_load_pd(e.decayMove), wide(decaying));
    plan.move = _mm256_blendv_pd(move, _mm256_load_pd(e.attackMove), wide(plan.attacking));
    plan.a = _mm256_blendv_pd(zero, sustain, wide(decaying));
    __m256d b = _mm256_blendv_pd(zero, _mm256_load_pd(e.releaseStart), wide(releasing));
    b = _mm256_blendv_pd(b, _mm256_sub_pd(unit, sustain), wide(decaying));
    plan.b = _mm256_blendv_pd(b, unit, wide(plan.attacking));
    return plan;
}

// One step by the plan, what stepLanes does wherever no lane ends its stage;
// false, with the state untouched, where one would (stepLanes takes it).
__attribute__((always_inline)) inline bool stepByPlan(LaneSteps& state, const StepPlan& plan,
                                                     const double* table) {
    const __m128 p = state.position;
    const __m128i one = _mm_set1_epi32(1);
    // The nearest entry, ties to even, and the signed fraction (as stepLanes).
    __m128i index = _mm_cvttps_epi32(p);
    __m128 floor = _mm_cvtepi32_ps(index);
    const __m128 above = _mm_cmpgt_ps(floor, p);
    index = _mm_add_epi32(index, bits(above));
    floor = _mm_sub_ps(floor, _mm_and_ps(above, _mm_set1_ps(1.0f)));
    const __m128 fraction = _mm_sub_ps(p, floor);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(index, one), one);
    const __m128i up = _mm_or_si128(bits(_mm_cmpgt_ps(fraction, half)),
                                    _mm_and_si128(bits(_mm_cmpeq_ps(fraction, half)), odd));
    index = _mm_and_si128(_mm_sub_epi32(index, up), plan.moving);
    const __m256d f =
        _mm256_cvtps_pd(_mm_sub_ps(fraction, _mm_and_ps(floats(up), _mm_set1_ps(1.0f))));
    const __m128i neighbour = _mm_max_epi32(_mm_add_epi32(index, plan.beside), _mm_setzero_si128());
    const __m256d entry = lookUpLanes(table, index, plan.moving);
    const __m256d next = lookUpLanes(table, neighbour, plan.moving);
    const __m256d curve = _mm256_mul_pd(
        _mm256_add_pd(_mm256_add_pd(entry, _mm256_mul_pd(f, _mm256_sub_pd(next, entry))),
                      _mm256_set1_pd(1.0)),
        _mm256_set1_pd(0.5));
    const __m128 value = _mm256_cvtpd_ps(_mm256_add_pd(plan.a, _mm256_mul_pd(plan.b, curve)));
    const __m128 moved = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(p), plan.move));
    const __m128i pastTop =
        _mm_and_si128(bits(_mm_cmpgt_ps(moved, _mm_set1_ps(kAttackEndPosition))), plan.attacking);
    const __m128i belowEnd =
        _mm_and_si128(bits(_mm_cmplt_ps(moved, _mm_set1_ps(kStageEndPosition))), plan.descending);
    if (__builtin_expect(!_mm_testz_si128(_mm_or_si128(pastTop, belowEnd), _mm_set1_epi32(-1)), 0)) {
        return false;
    }
    state.value = _mm_blendv_ps(plan.held, value, floats(plan.moving));
    state.position = _mm_blendv_ps(p, moved, floats(plan.moving));
    return true;
}

// oscillatePairBatch with the groups' steps in its loop (a pair group's
// envelopes fill two of the four lanes; the others stand still). A step
// falls on its own sample, before that sample's oscillator, and its gain
// holds from there; each sample's gains are kept for the span's outputs.
template <int Count>
int oscillatePairStepping(OscillatorLanes* const* groups, EnvelopeLanes* const* envelopes,
                          int* nextSteps, const double* table, int from, int to) {
    PairChains<Count> chains(groups);
    PairSpanValues values[Count];
    LaneSteps state[Count];
    __m128d gain[Count];
    int next[Count];
    StepPlan plan[Count];
    alignas(32) double spanGains[Count][2 * kPairSpan];
#pragma GCC unroll 8
    for (int g = 0; g < Count; ++g) {
        state[g] = loadSteps(*envelopes[g]);
        plan[g] = planSteps(state[g], *envelopes[g]);
        gain[g] = _mm256_castpd256_pd128(gainOf(state[g], *envelopes[g]));
        next[g] = nextSteps[g];
    }
    int reached = to;
    for (int t = from; t < reached; t += kPairSpan) {
        int n = to - t < kPairSpan ? to - t : kPairSpan;
        chains.startSpan(values);
        for (int s = 0; s < n; ++s) {
            const int sample = t + s;
            bool stepping = false;
#pragma GCC unroll 8
            for (int g = 0; g < Count; ++g) stepping = stepping || next[g] <= sample;
            if (stepping) {
                // Every group's step of this sample, or none where one would
                // end a release.
                LaneSteps before[Count];
                int ends = 0;
#pragma GCC unroll 8
                for (int g = 0; g < Count; ++g) {
                    before[g] = state[g];
                    if (next[g] > sample || stepByPlan(state[g], plan[g], table)) continue;
                    // A stage ends: the whole step, and a new plan.
                    stepLanes(state[g], *envelopes[g], table, next[g]);
                    ends |= _mm_movemask_ps(floats(_mm_xor_si128(state[g].ended, before[g].ended)));
                    plan[g] = planSteps(state[g], *envelopes[g]);
                }
                if (__builtin_expect(ends != 0, 0)) {
                    for (int g = 0; g < Count; ++g) {
                        state[g] = before[g];
                        plan[g] = planSteps(state[g], *envelopes[g]);
                    }
                    reached = sample;
                    n = s;
                    break;
                }
#pragma GCC unroll 8
                for (int g = 0; g < Count; ++g) {
                    if (next[g] > sample) continue;
                    gain[g] = _mm256_castpd256_pd128(gainOf(state[g], *envelopes[g]));
                    next[g] += kSamplesPerStep;
                }
            }
#pragma GCC unroll 8
            for (int g = 0; g < Count; ++g) _mm_store_pd(spanGains[g] + 2 * s, gain[g]);
            chains.advance(values, s);
        }
#pragma GCC unroll 8
        for (int g = 0; g < Count; ++g) chains.finishSpan(values, groups, g, SteppedGains{spanGains[g]}, t, n);
    }
    chains.store(groups);
    for (int g = 0; g < Count; ++g) {
        storeSteps(*envelopes[g], state[g]);
        nextSteps[g] = next[g];
    }
    return reached;
}

int oscillatePairsStepping(OscillatorLanes* const* groups, EnvelopeLanes* const* envelopes,
                           int* nextSteps, int count, const double* table, int from, int to) {
    if (count == 1) return oscillatePairStepping<1>(groups, envelopes, nextSteps, table, from, to);
    return oscillatePairStepping<2>(groups, envelopes, nextSteps, table, from, to);
}

}  // namespace

// The four-lane kernel steps one group in its loop: with two or three, the
// steps' state and the chains' no longer fit the registers, and stepping
// ahead measures faster (the dense-notes workload, bench/README.md).
const OscillatorKernel kAvx2Kernel = {"avx2",
                                     kLanes,
                                     4,
                                     oscillateAvx2,
                                     sumRowsAvx2,
                                     stepEnvelopesAvx2,
                                     oscillateSteppingAvx2,
                                     1};
const OscillatorKernel kAvx2PairKernel = {"avx2-pairs",        2, 8, oscillatePairs, sumRowsAvx2,
                                         stepEnvelopesAvx2, oscillatePairsStepping, 2};
