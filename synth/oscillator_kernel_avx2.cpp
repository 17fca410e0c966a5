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

inline __m128 oscillate(__m256d& u, __m256d& w, __m256d c, __m256d gain) {
    u = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_sub_pd(u, _mm256_mul_pd(c, w))));
    w = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(w, _mm256_mul_pd(c, u))));
    return _mm256_cvtpd_ps(_mm256_mul_pd(gain, u));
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
                const __m256d gain = _mm256_load_pd(groups[g]->gain);
                _mm_store_ps(staged[g][s], oscillate(u[g], w[g], c, gain));
            }
        }
#pragma GCC unroll 8
        for (int g = 0; g < Count; ++g) {
            __m128 o0 = _mm_load_ps(staged[g][0]);
            __m128 o1 = _mm_load_ps(staged[g][1]);
            __m128 o2 = _mm_load_ps(staged[g][2]);
            __m128 o3 = _mm_load_ps(staged[g][3]);
            _MM_TRANSPOSE4_PS(o0, o1, o2, o3);
            _mm_storeu_ps(groups[g]->column[0] + t, o0);
            _mm_storeu_ps(groups[g]->column[1] + t, o1);
            _mm_storeu_ps(groups[g]->column[2] + t, o2);
            _mm_storeu_ps(groups[g]->column[3] + t, o3);
        }
    }
    for (; t < to; ++t) {
#pragma GCC unroll 8
        for (int g = 0; g < Count; ++g) {
            const __m256d c = _mm256_load_pd(groups[g]->coefficient);
            const __m256d gain = _mm256_load_pd(groups[g]->gain);
            const __m128 o = oscillate(u[g], w[g], c, gain);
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

void oscillateAvx2(OscillatorLanes* const* groups, int count, int from, int to) {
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
