// The oscillator kernel for two lanes in SSE2 registers.
//
// Self-contained on purpose: it includes no header with inline code, so that
// the instruction set of this file and of the AVX2 one never mix.
#include <emmintrin.h>

#include "oscillator_lanes.h"

namespace {

constexpr int kLanes = 2;

struct State {
    __m128d u, w, c, gain;
};

// One sample: the recursion with each result rounded to float, then the output.
inline __m128 oscillate(State& s) {
    const __m128 uf = _mm_cvtpd_ps(_mm_sub_pd(s.u, _mm_mul_pd(s.c, s.w)));
    s.u = _mm_cvtps_pd(uf);
    const __m128 wf = _mm_cvtpd_ps(_mm_add_pd(s.w, _mm_mul_pd(s.c, s.u)));
    s.w = _mm_cvtps_pd(wf);
    return _mm_cvtpd_ps(_mm_mul_pd(s.gain, s.u));  // lanes 0 and 1 in the low half
}

void oscillateSse2(OscillatorLanes* lanes, int from, int to) {
    State s{_mm_load_pd(lanes->u), _mm_load_pd(lanes->w), _mm_load_pd(lanes->coefficient),
            _mm_load_pd(lanes->gain)};
    float* const column0 = lanes->column[0];
    float* const column1 = lanes->column[1];
    int t = from;
    // Four samples at a time, turned from samples x lanes into lanes x samples.
    for (; t + 4 <= to; t += 4) {
        const __m128 o0 = oscillate(s);
        const __m128 o1 = oscillate(s);
        const __m128 o2 = oscillate(s);
        const __m128 o3 = oscillate(s);
        const __m128 first = _mm_unpacklo_ps(o0, o1);   // a0 a1 b0 b1
        const __m128 second = _mm_unpacklo_ps(o2, o3);  // a2 a3 b2 b3
        _mm_storeu_ps(column0 + t, _mm_movelh_ps(first, second));
        _mm_storeu_ps(column1 + t, _mm_movehl_ps(second, first));
    }
    for (; t < to; ++t) {
        const __m128 o = oscillate(s);
        _mm_store_ss(column0 + t, o);
        _mm_store_ss(column1 + t, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    _mm_store_pd(lanes->u, s.u);
    _mm_store_pd(lanes->w, s.w);
}

void sumRowsSse2(const float* rows, int stride, int rowCount, int length, float* out) {
    int t = 0;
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

const OscillatorKernel kSse2Kernel = {"sse2", kLanes, oscillateSse2, sumRowsSse2};
