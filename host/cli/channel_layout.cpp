#include "channel_layout.h"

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
    for (VstInt32 i = 0; i < frames; ++i) {
        mixed[static_cast<std::size_t>(i)] = (channels[0][i] + channels[1][i]) * 0.5f;
    }
    pointers[0] = mixed.data();
    return pointers;
}

}  // namespace tbhost
