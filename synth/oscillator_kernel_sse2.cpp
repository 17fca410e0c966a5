// The oscillator kernel for two lanes in SSE2 registers.
//
// Self-contained on purpose: it includes no header with inline code, so that
// the instruction set of this file and of the AVX2 one never mix.
#include <emmintrin.h>

#include "oscillator_lanes.h"

namespace {

constexpr int kLanes = 2;

// One sample of one group: the recursion with each result rounded to float,
// then the output, lanes 0 and 1 in the low half.
inline __m128 oscillate(__m128d& u, __m128d& w, __m128d c, __m128d gain) {
    u = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_pd(u, _mm_mul_pd(c, w))));
    w = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(w, _mm_mul_pd(c, u))));
    return _mm_cvtpd_ps(_mm_mul_pd(gain, u));
}

// The gain of a group's lanes at sample t: held in a register when every
// group of the batch keeps one gain (Constant), else read for the sample.
template <bool Constant>
inline __m128d gainAt(const OscillatorLanes* group, __m128d held, int t) {
    return Constant ? held : _mm_load_pd(group->gains + t * group->gainStride);
}

template <int Count, bool Constant>
void oscillateBatch(OscillatorLanes* const* groups, int from, int to) {
    __m128d u[Count], w[Count], c[Count], gain[Count];
#pragma GCC unroll 8
    for (int g = 0; g < Count; ++g) {
        u[g] = _mm_load_pd(groups[g]->u);
        w[g] = _mm_load_pd(groups[g]->w);
        c[g] = _mm_load_pd(groups[g]->coefficient);
        gain[g] = _mm_load_pd(groups[g]->gains);
    }
    int t = from;
    // Four samples at a time, turned from samples x lanes into lanes x samples.
    for (; t + 4 <= to; t += 4) {
        __m128 o[Count][4];
        for (int s = 0; s < 4; ++s) {
#pragma GCC unroll 8
            for (int g = 0; g < Count; ++g) {
                o[g][s] = oscillate(u[g], w[g], c[g], gainAt<Constant>(groups[g], gain[g], t + s));
            }
        }
#pragma GCC unroll 8
        for (int g = 0; g < Count; ++g) {
            const __m128 first = _mm_unpacklo_ps(o[g][0], o[g][1]);   // a0 a1 b0 b1
            const __m128 second = _mm_unpacklo_ps(o[g][2], o[g][3]);  // a2 a3 b2 b3
            _mm_storeu_ps(groups[g]->column[0] + t, _mm_movelh_ps(first, second));
            _mm_storeu_ps(groups[g]->column[1] + t, _mm_movehl_ps(second, first));
        }
    }
    for (; t < to; ++t) {
#pragma GCC unroll 8
        for (int g = 0; g < Count; ++g) {
            const __m128 o = oscillate(u[g], w[g], c[g], gainAt<Constant>(groups[g], gain[g], t));
            _mm_store_ss(groups[g]->column[0] + t, o);
            _mm_store_ss(groups[g]->column[1] + t, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
        }
    }
#pragma GCC unroll 8
    for (int g = 0; g < Count; ++g) {
        _mm_store_pd(groups[g]->u, u[g]);
        _mm_store_pd(groups[g]->w, w[g]);
    }
}

template <bool Constant>
void oscillateCount(OscillatorLanes* const* groups, int count, int from, int to) {
    switch (count) {
        case 1: oscillateBatch<1, Constant>(groups, from, to); break;
        case 2: oscillateBatch<2, Constant>(groups, from, to); break;
        case 3: oscillateBatch<3, Constant>(groups, from, to); break;
        case 4: oscillateBatch<4, Constant>(groups, from, to); break;
        case 5: oscillateBatch<5, Constant>(groups, from, to); break;
        case 6: oscillateBatch<6, Constant>(groups, from, to); break;
        case 7: oscillateBatch<7, Constant>(groups, from, to); break;
        default: oscillateBatch<8, Constant>(groups, from, to); break;
    }
}

void oscillateSse2(OscillatorLanes* const* groups, int count, int from, int to) {
    bool constant = true;
    for (int g = 0; g < count; ++g) constant = constant && groups[g]->gainStride == 0;
    if (constant) {
        oscillateCount<true>(groups, count, from, to);
    } else {
        oscillateCount<false>(groups, count, from, to);
    }
}

void sumRowsSse2(const float* rows, int stride, int rowCount, int length, float* out) {
    int t = 0;
    // Each sample's sum is one chain through the rows: four sets of samples
    // go side by side so that the chains overlap.
    for (; t + 16 <= length; t += 16) {
        __m128 sum[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        const float* row = rows + t;
        for (int r = 0; r < rowCount; ++r, row += stride) {
            for (int k = 0; k < 4; ++k) sum[k] = _mm_add_ps(sum[k], _mm_loadu_ps(row + 4 * k));
        }
        for (int k = 0; k < 4; ++k) _mm_storeu_ps(out + t + 4 * k, sum[k]);
    }
    for (; t + 4 <= length; t += 4) {
        __m128 sum = _mm_setzero_ps();
        const float* row = rows + t;
        for (int r = 0; r < rowCount; ++r, row += stride) sum = _mm_add_ps(sum, _mm_loadu_ps(row));
        _mm_storeu_ps(out + t, sum);
    }
    for (; t < length; ++t) {
        __m128 sum = _mm_setzero_ps();
        const float* row = rows + t;
        for (int r = 0; r < rowCount; ++r, row += stride) sum = _mm_add_ss(sum, _mm_load_ss(row));
        _mm_store_ss(out + t, sum);
    }
}

}  // namespace

const OscillatorKernel kSse2Kernel = {"sse2", kLanes, 8, oscillateSse2, sumRowsSse2, nullptr,
                                     nullptr,     0};
