// The audio path under a hostile host: block sizes from 0 to 65536 with canary
// samples after the output buffers, every sample rate from 8 kHz to 384 kHz and
// some that are no rate at all, and hostile parameter values (every index,
// the out-of-range ones too) followed by notes. The output stays finite and
// bounded throughout.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "hostile_values.h"
#include "stress_host.h"

namespace tbtest {
namespace {

// Three notes at full velocity; the oscillator swings wider near half the
// sample rate, but never this far.
constexpr float kPeakBound = 16.0f;
constexpr float kCanarySample = -12345.0f;
constexpr int kCanarySamples = 16;

std::vector<VstMidiEvent> chord() {
    return {tbhost::PluginInstance::midiEvent(0x90, 0, 127),
            tbhost::PluginInstance::midiEvent(0x90, 69, 127),
            tbhost::PluginInstance::midiEvent(0x90, 127, 127)};
}

class AudioStress : public ControlStates {
protected:
    void SetUp() override {
        ControlStates::SetUp();
        library = loadTonebird();
        ASSERT_TRUE(library);
        plugin = std::make_unique<StressPlugin>(*library);
        ASSERT_TRUE(plugin->valid());
        plugin->startUp();
        plugin->dispatch(effSetProgram, 0, 5);  // every envelope sustains; the pitch sweeps
    }
    void TearDown() override {
        reportFigure("calls", plugin->calls());
        plugin.reset();
        library.reset();
        ControlStates::TearDown();
    }

    std::unique_ptr<tbhost::PluginLibrary> library;
    std::unique_ptr<StressPlugin> plugin;
};

TEST_P(AudioStress, BlockSizesWithCanariesAfterTheOutputs) {
    long frames = 0;
    for (int size : {0, 1, 7, 4096, 65536, 1, 0, 7}) {
        plugin->sendEvents(chord());
        for (bool replacing : {true, false}) {
            const float start = replacing ? 7.0f : 0.25f;
            std::vector<float> left(size + kCanarySamples, kCanarySample);
            std::vector<float> right(size + kCanarySamples, kCanarySample);
            std::fill(left.begin(), left.begin() + size, start);
            std::fill(right.begin(), right.begin() + size, start);
            float* outputs[2] = {left.data(), right.data()};
            if (replacing) {
                plugin->processReplacing(outputs, size);
            } else {
                plugin->process(outputs, size);
            }
            for (int i = size; i < size + kCanarySamples; ++i) {
                ASSERT_EQ(left[i], kCanarySample)
                    << "left canary " << i - size << ", block " << size;
                ASSERT_EQ(right[i], kCanarySample)
                    << "right canary " << i - size << ", block " << size;
            }
            left.resize(size);
            right.resize(size);
            ASSERT_EQ(left, right) << "block " << size;
            if (!replacing) {
                for (float& s : left) s -= start;  // process adds to what was there
            }
            ASSERT_TRUE(finiteWithin(left, kPeakBound)) << "block " << size;
            frames += size;
        }
    }
    reportFigure("frames rendered", frames);
}

struct RateCase {
    const char* name;
    float rate;
};

const RateCase kRates[] = {
    {"8 kHz", 8000.0f},
    {"11.025 kHz", 11025.0f},
    {"16 kHz", 16000.0f},
    {"22.05 kHz", 22050.0f},
    {"32 kHz", 32000.0f},
    {"44.1 kHz", 44100.0f},
    {"48 kHz", 48000.0f},
    {"88.2 kHz", 88200.0f},
    {"96 kHz", 96000.0f},
    {"176.4 kHz", 176400.0f},
    {"192 kHz", 192000.0f},
    {"352.8 kHz", 352800.0f},
    {"384 kHz", 384000.0f},
    {"0", 0.0f},
    {"negative", -44100.0f},
    {"NaN", std::numeric_limits<float>::quiet_NaN()},
    {"+inf", std::numeric_limits<float>::infinity()},
    {"-inf", -std::numeric_limits<float>::infinity()},
    {"denormal", std::numeric_limits<float>::denorm_min()},
    {"FLT_MAX", FLT_MAX},
};

TEST_P(AudioStress, EverySampleRate) {
    for (const RateCase& rate : kRates) {
        for (bool together : {false, true}) {
            // A block-size change is suspend, set, resume; some hosts set both at once.
            plugin->dispatch(effMainsChanged, 0, 0);
            if (together) {
                plugin->dispatch(effSetBlockSizeAndSampleRate, 0, 256, nullptr, rate.rate);
            } else {
                plugin->dispatch(effSetSampleRate, 0, 0, nullptr, rate.rate);
                plugin->dispatch(effSetBlockSize, 0, 256);
            }
            plugin->dispatch(effMainsChanged, 0, 1);
            plugin->sendEvents(chord());
            EXPECT_TRUE(finiteWithin(plugin->render(8192, 256), kPeakBound)) << rate.name;
            plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x80, 0, 0),
                                tbhost::PluginInstance::midiEvent(0x80, 69, 0),
                                tbhost::PluginInstance::midiEvent(0x80, 127, 0)});
            EXPECT_TRUE(finiteWithin(plugin->render(4096, 256), kPeakBound)) << rate.name;
        }
    }
    reportFigure("sample rates", static_cast<long>(sizeof(kRates) / sizeof(kRates[0])));
}

const VstInt32 kOutOfRange[] = {-1, 12, 13, 1000, INT_MIN, INT_MAX};

TEST_P(AudioStress, HostileParametersThenNotes) {
    long inputs = 0;
    for (const HostileValue& hostile : hostileValues()) {
        // Every parameter at once, set between blocks while notes sound.
        plugin->sendEvents(chord());
        plugin->render(512);
        for (VstInt32 index = 0; index < 12; ++index) {
            plugin->setParameter(index, hostile.value);
            ++inputs;
        }
        for (VstInt32 index : kOutOfRange) {
            plugin->setParameter(index, hostile.value);
            EXPECT_EQ(plugin->getParameter(index), 0.0f) << "index " << index;
            ++inputs;
        }
        for (VstInt32 index = 0; index < 12; ++index) {
            const float v = plugin->getParameter(index);
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f)
                << hostile.name << ": parameter " << index << " reads " << v;
        }
        EXPECT_TRUE(finiteWithin(plugin->render(8192), kPeakBound)) << hostile.name;
        plugin->sendEvents(chord());
        EXPECT_TRUE(finiteWithin(plugin->render(8192), kPeakBound)) << hostile.name;
        // Back to a program: the values it stores are held ones too.
        plugin->dispatch(effSetProgram, 0, (inputs / 18) % 8);
        EXPECT_TRUE(finiteWithin(plugin->render(2048), kPeakBound)) << hostile.name;
    }
    reportFigure("hostile parameter inputs", inputs);
}

INSTANTIATE_TEST_SUITE_P(Hosts, AudioStress, ::testing::Values(0u, kFlushDenormalsBits),
                         controlStateName);

}  // namespace
}  // namespace tbtest
