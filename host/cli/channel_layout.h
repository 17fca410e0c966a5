// The channels of a render's file made from the plug-in's: as they are, a
// mono plug-in's one output in both channels, or the two outputs mixed to
// one (their mean, as sox -c 1 mixes them).
//
// Used on the render's thread; convert allocates nothing.
#pragma once

#include <vector>

#include "vst_abi.h"

namespace tbhost {

class ChannelLayout {
public:
    // From 1 or 2 channels to 1 or 2, in blocks of at most maxFrames.
    ChannelLayout(int from, int to, VstInt32 maxFrames);

    int channels() const { return to; }
    // The block in the file's channels; valid until the next call.
    const float* const* convert(const float* const* channels, VstInt32 frames);

private:
    int from;
    int to;
    std::vector<float> mixed;
    const float* pointers[2] = {nullptr, nullptr};
};

}  // namespace tbhost
