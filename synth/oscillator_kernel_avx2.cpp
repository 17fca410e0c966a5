// The oscillator kernel for four lanes in AVX2 registers. Compiled with
// -mavx2 (and never with FMA, which would change the results); called only
// where the processor has AVX2.
//
// Self-contained on purpose: it includes no header with inline code, so that
// no AVX2 copy of a shared inline function can reach the rest of the program.
#include <immintrin.h>

#include "oscillator_lanes.h"

namespace {

constexpr int kLanes = 4;

struct State {
    __m256d u, w, c, gain;
};

inline __m128 oscillate(State& s) {
    const __m128 uf = _mm256_cvtpd_ps(_mm256_sub_pd(s.u, _mm256_mul_pd(s.c, s.w)));
    s.u = _mm256_cvtps_pd(uf);
    const __m128 wf = _mm256_cvtpd_ps(_mm256_add_pd(s.w, _mm256_mul_pd(s.c, s.u)));
    s.w = _mm256_cvtps_pd(wf);
    return _mm256_cvtpd_ps(_mm256_mul_pd(s.gain, s.u));
}

void oscillateAvx2(OscillatorLanes* lanes, int from, int to) {
    State s{_mm256_load_pd(lanes->u), _mm256_load_pd(lanes->w),
            _mm256_load_pd(lanes->coefficient), _mm256_load_pd(lanes->gain)};
    float* const column0 = lanes->column[0];
    float* const column1 = lanes->column[1];
    float* const column2 = lanes->column[2];
    float* const column3 = lanes->column[3];
    int t = from;
    for (; t + 4 <= to; t += 4) {
        __m128 o0 = oscillate(s);
        __m128 o1 = oscillate(s);
        __m128 o2 = oscillate(s);
        __m128 o3 = oscillate(s);
        _MM_TRANSPOSE4_PS(o0, o1, o2, o3);
        _mm_storeu_ps(column0 + t, o0);
        _mm_storeu_ps(column1 + t, o1);
        _mm_storeu_ps(column2 + t, o2);
        _mm_storeu_ps(column3 + t, o3);
    }
    for (; t < to; ++t) {
        const __m128 o = oscillate(s);
        _mm_store_ss(column0 + t, o);
        _mm_store_ss(column1 + t, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_store_ss(column2 + t, _mm_shuffle_ps(o, o, _MM_SHUFFLE(2, 2, 2, 2)));
        _mm_store_ss(column3 + t, _mm_shuffle_ps(o, o, _MM_SHUFFLE(3, 3, 3, 3)));
    }
    _mm256_store_pd(lanes->u, s.u);
    _mm256_store_pd(lanes->w, s.w);
}

void sumRowsAvx2(const float* rows, int stride, int rowCount, int length, float* out) {
    int t = 0;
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

}  // namespace

const OscillatorKernel kAvx2Kernel = {"avx2", kLanes, oscillateAvx2, sumRowsAvx2};
