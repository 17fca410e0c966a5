// The oscillator kernel for processors with AVX-512 (F, DQ, VL): the groups
// of four lanes that the AVX2 kernel takes one to a register go two to a
// register here, eight lanes, with the same arithmetic lane for lane (see
// oscillator_kernel_avx2.cpp: fused multiply-adds change no result of the
// recursion; every other product is rounded as written, the file is compiled
// without contraction). With 32 registers a batch holds twice the AVX2
// kernel's chains. Called only where the processor has AVX-512 F, DQ and VL,
// AVX2 and FMA.
//
// Self-contained on purpose: it includes no header with inline code.
// GCC 12's AVX-512 headers start some results from an undefined register and
// warn of it as uninitialised wherever they are inlined; no value of this
// file comes from one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "oscillator_lanes.h"

namespace {

inline __m256 oscillateEight(__m512d& u, __m512d& w, __m512d c, __m512d gain) {
    u = _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_fnmadd_pd(c, w, u)));  // u - c w
    w = _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_fmadd_pd(c, u, w)));   // w + c u
    return _mm512_cvtpd_ps(_mm512_mul_pd(gain, u));
}

inline __m128 oscillateFour(__m256d& u, __m256d& w, __m256d c, __m256d gain) {
    u = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_fnmadd_pd(c, w, u)));
    w = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_fmadd_pd(c, u, w)));
    return _mm256_cvtpd_ps(_mm256_mul_pd(gain, u));
}

// Group a's four lanes low, group b's high.
inline __m512d bothOf(const double* a, const double* b) {
    return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_load_pd(a)), _mm256_load_pd(b), 1);
}

inline const double* gainsAt(const OscillatorLanes* group, int t) {
    return group->gains + t * group->gainStride;
}

// A group's four staged sets of lane outputs into its columns from sample t.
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

__attribute__((always_inline)) inline void storeSample(const OscillatorLanes* group, __m128 o,
                                                      int t) {
    _mm_store_ss(group->column[0] + t, o);
    _mm_store_ss(group->column[1] + t, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
    _mm_store_ss(group->column[2] + t, _mm_shuffle_ps(o, o, _MM_SHUFFLE(2, 2, 2, 2)));
    _mm_store_ss(group->column[3] + t, _mm_shuffle_ps(o, o, _MM_SHUFFLE(3, 3, 3, 3)));
}

// Groups 2p and 2p + 1 share register p; an odd last group has a register
// of four lanes.
template <int Pairs, bool Odd>
void oscillateBatch(OscillatorLanes* const* groups, int from, int to) {
    constexpr int kGroups = 2 * Pairs + (Odd ? 1 : 0);
    __m512d u[Pairs > 0 ? Pairs : 1], w[Pairs > 0 ? Pairs : 1];
    __m256d uLast = _mm256_setzero_pd(), wLast = _mm256_setzero_pd();
#pragma GCC unroll 8
    for (int p = 0; p < Pairs; ++p) {
        u[p] = bothOf(groups[2 * p]->u, groups[2 * p + 1]->u);
        w[p] = bothOf(groups[2 * p]->w, groups[2 * p + 1]->w);
    }
    if (Odd) {
        uLast = _mm256_load_pd(groups[kGroups - 1]->u);
        wLast = _mm256_load_pd(groups[kGroups - 1]->w);
    }
    int t = from;
    for (; t + 4 <= to; t += 4) {
        alignas(16) float staged[kGroups][4][4];
        for (int s = 0; s < 4; ++s) {
#pragma GCC unroll 8
            for (int p = 0; p < Pairs; ++p) {
                const OscillatorLanes* a = groups[2 * p];
                const OscillatorLanes* b = groups[2 * p + 1];
                const __m512d c = bothOf(a->coefficient, b->coefficient);
                const __m256 o = oscillateEight(u[p], w[p], c, bothOf(gainsAt(a, t + s), gainsAt(b, t + s)));
                _mm_store_ps(staged[2 * p][s], _mm256_castps256_ps128(o));
                _mm_store_ps(staged[2 * p + 1][s], _mm256_extractf128_ps(o, 1));
            }
            if (Odd) {
                const OscillatorLanes* last = groups[kGroups - 1];
                _mm_store_ps(staged[kGroups - 1][s],
                             oscillateFour(uLast, wLast, _mm256_load_pd(last->coefficient),
                                           _mm256_load_pd(gainsAt(last, t + s))));
            }
        }
#pragma GCC unroll 16
        for (int g = 0; g < kGroups; ++g) storeStaged(groups[g], staged[g], t);
    }
    for (; t < to; ++t) {
#pragma GCC unroll 8
        for (int p = 0; p < Pairs; ++p) {
            const OscillatorLanes* a = groups[2 * p];
            const OscillatorLanes* b = groups[2 * p + 1];
            const __m512d c = bothOf(a->coefficient, b->coefficient);
            const __m256 o = oscillateEight(u[p], w[p], c, bothOf(gainsAt(a, t), gainsAt(b, t)));
            storeSample(a, _mm256_castps256_ps128(o), t);
            storeSample(b, _mm256_extractf128_ps(o, 1), t);
        }
        if (Odd) {
            const OscillatorLanes* last = groups[kGroups - 1];
            storeSample(last,
                        oscillateFour(uLast, wLast, _mm256_load_pd(last->coefficient),
                                      _mm256_load_pd(gainsAt(last, t))),
                        t);
        }
    }
#pragma GCC unroll 8
    for (int p = 0; p < Pairs; ++p) {
        _mm256_store_pd(groups[2 * p]->u, _mm512_castpd512_pd256(u[p]));
        _mm256_store_pd(groups[2 * p + 1]->u, _mm512_extractf64x4_pd(u[p], 1));
        _mm256_store_pd(groups[2 * p]->w, _mm512_castpd512_pd256(w[p]));
        _mm256_store_pd(groups[2 * p + 1]->w, _mm512_extractf64x4_pd(w[p], 1));
    }
    if (Odd) {
        _mm256_store_pd(groups[kGroups - 1]->u, uLast);
        _mm256_store_pd(groups[kGroups - 1]->w, wLast);
    }
}

// The bits in which the float lanes of a and b differ.
inline __m256i differing(__m256 a, __m256 b) {
    return _mm256_xor_si256(_mm256_castps_si256(a), _mm256_castps_si256(b));
}

// Four samples of a batch's pairs from the floats u, w, the voice's way (the
// rare case of the float chain below).
template <int Pairs>
__attribute__((noinline)) void redoSamples(OscillatorLanes* const* groups, int t, __m256* u,
                                           __m256* w, float (*staged)[4][4]) {
    for (int p = 0; p < Pairs; ++p) {
        const OscillatorLanes* a = groups[2 * p];
        const OscillatorLanes* b = groups[2 * p + 1];
        __m512d uWide = _mm512_cvtps_pd(u[p]);
        __m512d wWide = _mm512_cvtps_pd(w[p]);
        const __m512d c = bothOf(a->coefficient, b->coefficient);
        for (int s = 0; s < 4; ++s) {
            const __m256 o =
                oscillateEight(uWide, wWide, c, bothOf(gainsAt(a, t + s), gainsAt(b, t + s)));
            _mm_store_ps(staged[2 * p][s], _mm256_castps256_ps128(o));
            _mm_store_ps(staged[2 * p + 1][s], _mm256_extractf128_ps(o, 1));
        }
        u[p] = _mm512_cvtpd_ps(uWide);
        w[p] = _mm512_cvtpd_ps(wWide);
    }
}

// The AVX2 kernel's short chain, eight lanes at a time: the recursion in
// floats with fused multiply-adds, float(u - c w) rounded once from the exact
// value, where the voice rounds to double first and then to float (which
// lands elsewhere only when the double lies exactly halfway between two
// floats). Every step is also done the voice's way, from the chain's own
// values and off the chain, and compared bit for bit; a set of four samples
// with any difference is done again the voice's way. Eight lanes a register
// make the checks cheap enough for batches of more groups than the AVX2
// kernel's.
template <int Pairs>
void oscillateShortChainBatch(OscillatorLanes* const* groups, int from, int to) {
    __m256 u[Pairs], w[Pairs], cFloat[Pairs];
    __m512d uWide[Pairs], wWide[Pairs], c[Pairs];
#pragma GCC unroll 8
    for (int p = 0; p < Pairs; ++p) {
        uWide[p] = bothOf(groups[2 * p]->u, groups[2 * p + 1]->u);
        wWide[p] = bothOf(groups[2 * p]->w, groups[2 * p + 1]->w);
        c[p] = bothOf(groups[2 * p]->coefficient, groups[2 * p + 1]->coefficient);
        u[p] = _mm512_cvtpd_ps(uWide[p]);
        w[p] = _mm512_cvtpd_ps(wWide[p]);
        cFloat[p] = _mm512_cvtpd_ps(c[p]);
    }
    int t = from;
    for (; t + 4 <= to; t += 4) {
        alignas(16) float staged[2 * Pairs][4][4];
        __m256 uBefore[Pairs], wBefore[Pairs];
        __m256i differs = _mm256_setzero_si256();
        for (int s = 0; s < 4; ++s) {
#pragma GCC unroll 8
            for (int p = 0; p < Pairs; ++p) {
                if (s == 0) {
                    uBefore[p] = u[p];
                    wBefore[p] = w[p];
                }
                u[p] = _mm256_fnmadd_ps(cFloat[p], w[p], u[p]);  // the chain
                const __m256 uVoice = _mm512_cvtpd_ps(_mm512_fnmadd_pd(c[p], wWide[p], uWide[p]));
                uWide[p] = _mm512_cvtps_pd(u[p]);
                w[p] = _mm256_fmadd_ps(cFloat[p], u[p], w[p]);
                const __m256 wVoice = _mm512_cvtpd_ps(_mm512_fmadd_pd(c[p], uWide[p], wWide[p]));
                wWide[p] = _mm512_cvtps_pd(w[p]);
                differs = _mm256_or_si256(differs, _mm256_or_si256(differing(u[p], uVoice),
                                                                   differing(w[p], wVoice)));
                const __m512d gain =
                    bothOf(gainsAt(groups[2 * p], t + s), gainsAt(groups[2 * p + 1], t + s));
                const __m256 o = _mm512_cvtpd_ps(_mm512_mul_pd(gain, uWide[p]));
                _mm_store_ps(staged[2 * p][s], _mm256_castps256_ps128(o));
                _mm_store_ps(staged[2 * p + 1][s], _mm256_extractf128_ps(o, 1));
            }
        }
        if (__builtin_expect(!_mm256_testz_si256(differs, differs), 0)) {
            for (int p = 0; p < Pairs; ++p) {
                u[p] = uBefore[p];
                w[p] = wBefore[p];
            }
            redoSamples<Pairs>(groups, t, u, w, staged);
            for (int p = 0; p < Pairs; ++p) {
                uWide[p] = _mm512_cvtps_pd(u[p]);
                wWide[p] = _mm512_cvtps_pd(w[p]);
            }
        }
#pragma GCC unroll 16
        for (int g = 0; g < 2 * Pairs; ++g) storeStaged(groups[g], staged[g], t);
    }
    for (; t < to; ++t) {
#pragma GCC unroll 8
        for (int p = 0; p < Pairs; ++p) {
            const OscillatorLanes* a = groups[2 * p];
            const OscillatorLanes* b = groups[2 * p + 1];
            const __m256 o =
                oscillateEight(uWide[p], wWide[p], c[p], bothOf(gainsAt(a, t), gainsAt(b, t)));
            storeSample(a, _mm256_castps256_ps128(o), t);
            storeSample(b, _mm256_extractf128_ps(o, 1), t);
        }
    }
#pragma GCC unroll 8
    for (int p = 0; p < Pairs; ++p) {
        _mm256_store_pd(groups[2 * p]->u, _mm512_castpd512_pd256(uWide[p]));
        _mm256_store_pd(groups[2 * p + 1]->u, _mm512_extractf64x4_pd(uWide[p], 1));
        _mm256_store_pd(groups[2 * p]->w, _mm512_castpd512_pd256(wWide[p]));
        _mm256_store_pd(groups[2 * p + 1]->w, _mm512_extractf64x4_pd(wWide[p], 1));
    }
}

void oscillateAvx512(OscillatorLanes* const* groups, int count, int from, int to) {
    // A batch of few groups waits on its chains: the AVX2 kernel's shorter
    // float chain serves it better than wider registers.
    if (count <= kAvx2ShortChainBatch) {
        kAvx2Kernel.oscillate(groups, count, from, to);
        return;
    }
    if (count == 4) {
        oscillateShortChainBatch<2>(groups, from, to);
        return;
    }
    if (count == 6) {
        oscillateShortChainBatch<3>(groups, from, to);
        return;
    }
    if (count == 8) {
        oscillateShortChainBatch<4>(groups, from, to);
        return;
    }
    switch (count) {
        case 1: oscillateBatch<0, true>(groups, from, to); break;
        case 2: oscillateBatch<1, false>(groups, from, to); break;
        case 3: oscillateBatch<1, true>(groups, from, to); break;
        case 4: oscillateBatch<2, false>(groups, from, to); break;
        case 5: oscillateBatch<2, true>(groups, from, to); break;
        case 6: oscillateBatch<3, false>(groups, from, to); break;
        case 7: oscillateBatch<3, true>(groups, from, to); break;
        default: oscillateBatch<4, false>(groups, from, to); break;
    }
}

}  // namespace

const OscillateFunction kAvx512Oscillate = oscillateAvx512;
