// The oscillator kernel in plain C++: two lanes, one group at a time, with
// the lanes' arithmetic written out as oscillator_lanes.h gives it. Every
// build has it; it is the run kernel of builds for processors without the
// x86 vector kernels.
#include "oscillator_lanes.h"

namespace {

constexpr int kLanes = 2;

void oscillatePortable(OscillatorLanes* const* groups, int count, int from, int to) {
    for (int g = 0; g < count; ++g) {
        OscillatorLanes& group = *groups[g];
        for (int l = 0; l < kLanes; ++l) {
            double u = group.u[l];
            double w = group.w[l];
            const double c = group.coefficient[l];
            float* const column = group.column[l];
            for (int t = from; t < to; ++t) {
                u = static_cast<float>(u - c * w);
                w = static_cast<float>(w + c * u);
                column[t] = static_cast<float>(group.gains[t * group.gainStride + l] * u);
            }
            group.u[l] = u;
            group.w[l] = w;
        }
    }
}

void sumRowsPortable(const float* rows, int stride, int rowCount, int length, float* out) {
    for (int t = 0; t < length; ++t) {
        float sum = 0.0f;
        for (int r = 0; r < rowCount; ++r) sum += rows[r * stride + t];
        out[t] = sum;
    }
}

}  // namespace

const OscillatorKernel kPortableKernel = {"portable",      kLanes,  1, oscillatePortable,
                                          sumRowsPortable, nullptr, nullptr, 0};
