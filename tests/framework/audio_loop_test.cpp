// The framework's audio loop with its default pass-through frame: replace and
// accumulate, empty and odd-sized blocks, missing inputs.
#include <gtest/gtest.h>

#include <vector>

#include "plugin_fixture.h"

namespace tbtest {
namespace {

class AudioLoop : public GenericPluginTest {
protected:
    // Call this before each processing call that needs known buffers. The inputs are ramps with a
    // different slope and sign per channel, so swapped channels show: frame 3 holds 0.03 and
    // -0.06. The outputs start at nonzero levels, which tells untouched, cleared and added-to
    // samples apart.
    void fill(VstInt32 frames) {
        inL.resize(frames);
        inR.resize(frames);
        outL.assign(frames, 0.25f);
        outR.assign(frames, -0.5f);
        for (VstInt32 i = 0; i < frames; ++i) {
            inL[i] = 0.01f * static_cast<float>(i);
            inR[i] = -0.02f * static_cast<float>(i);
        }
        // Taken after the resizing, which may move the vectors' storage.
        inputs[0] = inL.data();
        inputs[1] = inR.data();
        outputs[0] = outL.data();
        outputs[1] = outR.data();
    }

    std::vector<float> inL, inR, outL, outR;
    float* inputs[2] = {};
    float* outputs[2] = {};
};

TEST_F(AudioLoop, ReplacingCopiesInputs) {
    for (VstInt32 frames : {1, 7, 64, 513}) {
        fill(frames);
        plugin->processReplacing(inputs, outputs, frames);
        // Exact equality: the pass-through frame may not change a single bit of a sample's value.
        EXPECT_EQ(outL, inL) << frames;
        EXPECT_EQ(outR, inR) << frames;
    }
}

TEST_F(AudioLoop, ProcessAddsToWhatTheOutputsHeld) {
    fill(33);
    plugin->process(inputs, outputs, 33);
    for (int i = 0; i < 33; ++i) {
        EXPECT_FLOAT_EQ(outL[i], 0.25f + inL[i]);
        EXPECT_FLOAT_EQ(outR[i], -0.5f + inR[i]);
    }
}

TEST_F(AudioLoop, ZeroFramesWritesNothing) {
    fill(4);
    plugin->processReplacing(inputs, outputs, 0);
    plugin->process(inputs, outputs, 0);
    EXPECT_EQ(outL, std::vector<float>(4, 0.25f));
    EXPECT_EQ(outR, std::vector<float>(4, -0.5f));
}

TEST_F(AudioLoop, NullInputsReadAsSilence) {
    fill(16);
    // Silence has to be written over the preset 0.25 and -0.5; skipping the block would leave them
    // standing.
    plugin->processReplacing(nullptr, outputs, 16);
    EXPECT_EQ(outL, std::vector<float>(16, 0.0f));
    EXPECT_EQ(outR, std::vector<float>(16, 0.0f));
    // The second form of missing input: the array exists but its channel pointers are null.
    float* noChannels[2] = {nullptr, nullptr};
    // Needed again because the replacing call left zeros, and accumulating silence has to keep
    // 0.25.
    fill(16);
    plugin->process(noChannels, outputs, 16);
    EXPECT_EQ(outL, std::vector<float>(16, 0.25f));
}

TEST_F(AudioLoop, NullOutputsAreSurvived) {
    fill(8);
    plugin->processReplacing(inputs, nullptr, 8);
    float* noChannels[2] = {nullptr, nullptr};
    plugin->processReplacing(inputs, noChannels, 8);
    // There is no output to compare, so the test passes by getting here.
    SUCCEED() << "no crash under the sanitizers";
}

}  // namespace
}  // namespace tbtest
