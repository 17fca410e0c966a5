#include "channel_layout.h"

#include <cstring>

namespace tbhost {

ChannelLayout::ChannelLayout(int from, int to, VstInt32 maxFrames)
    : from(from), to(to), mixed(from == 2 && to == 1 ? static_cast<std::size_t>(maxFrames) : 0) {}

const float* const* ChannelLayout::convert(const float* const* channels, VstInt32 frames) {
    if (from == to) {
        return channels;
    }
    if (to == 2) {
        pointers[0] = channels[0];
        pointers[1] = channels[0];
        return pointers;
    }
    const float* const left = channels[0];
    const float* const right = channels[1];
    float* const mean = mixed.data();
    // Eight frames to a vector (the compiler's own vectors, the same IEEE
    // sum and halving per lane as the loop after): the mix is a large part
    // of a quiet song's render.
    typedef float Eight __attribute__((vector_size(32)));
    VstInt32 i = 0;
    for (; i + 8 <= frames; i += 8) {
        Eight a;
        Eight b;
        std::memcpy(&a, left + i, sizeof a);
        std::memcpy(&b, right + i, sizeof b);
        const Eight m = (a + b) * 0.5f;
        std::memcpy(mean + i, &m, sizeof m);
    }
    for (; i < frames; ++i) mean[i] = (left[i] + right[i]) * 0.5f;
    pointers[0] = mean;
    return pointers;
}

}  // namespace tbhost
