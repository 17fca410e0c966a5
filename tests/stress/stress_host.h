// The hostile-host suite's host: tonebird.so loaded through the host library,
// each call counted and followed by the check that the plug-in left the
// calling thread's floating-point control state (MXCSR) as the host set it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host_call_buffers.h"
#include "loaded_plugin.h"
#include "plugin_instance.h"
#include "plugin_library.h"

namespace tbtest {

inline std::unique_ptr<tbhost::PluginLibrary> loadTonebird() {
    std::string error;
    auto library = tbhost::PluginLibrary::load(TONEBIRD_PLUGIN_PATH, &error);
    EXPECT_TRUE(library) << error;
    return library;
}

class StressPlugin {
public:
    // Runs one call into the plug-in: counted, and the control state checked.
    template <typename Call>
    auto checked(const char* what, Call call) {
        const unsigned before = floatControlState();
        auto result = call();
        ++callCount;
        const unsigned after = floatControlState();
        if (after != before) {
            ADD_FAILURE() << what << " changed the floating-point control state from 0x" << std::hex
                          << before << " to 0x" << after;
            setFloatControlState(before);
        }
        return result;
    }

    explicit StressPlugin(const tbhost::PluginLibrary& library,
                          tbhost::HostSettings settings = quietHost()) {
        instance = checked("the entry point",
                           [&] { return tbhost::PluginInstance::create(library, settings); });
    }

    bool valid() const { return instance != nullptr && !instance->isClosed(); }
    tbhost::PluginInstance& plugin() { return *instance; }
    AEffect* effect() const { return instance->effect(); }
    long calls() const { return callCount; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f) {
        return checked("dispatcher",
                       [&] { return instance->dispatch(opcode, index, value, ptr, opt); });
    }
    void close() {
        checked("effClose", [&] {
            instance->close();
            return 0;
        });
    }
    void setParameter(VstInt32 index, float value) {
        checked("setParameter", [&] {
            effect()->setParameter(effect(), index, value);
            return 0;
        });
    }
    float getParameter(VstInt32 index) {
        return checked("getParameter", [&] { return effect()->getParameter(effect(), index); });
    }
    VstIntPtr sendEventPointers(const std::vector<VstEvent*>& events) {
        EventListBuffer list(events);
        return dispatch(effProcessEvents, 0, 0, list.list());
    }
    VstIntPtr sendEvents(std::vector<VstMidiEvent> events) {
        std::vector<VstEvent*> pointers;
        for (VstMidiEvent& e : events) pointers.push_back(reinterpret_cast<VstEvent*>(&e));
        return sendEventPointers(pointers);
    }
    void processReplacing(float** outputs, VstInt32 frames) {
        checked("processReplacing", [&] {
            effect()->processReplacing(effect(), nullptr, outputs, frames);
            return 0;
        });
    }
    void process(float** outputs, VstInt32 frames) {
        checked("process", [&] {
            effect()->process(effect(), nullptr, outputs, frames);
            return 0;
        });
    }
    // Renders frames in blocks with processReplacing; answers the left channel
    // and fails the test where the right one differs.
    std::vector<float> render(int frames, int block = 512) {
        std::vector<float> left(frames), right(frames);
        for (int done = 0; done < frames; done += block) {
            const int n = std::min(block, frames - done);
            float* outputs[2] = {left.data() + done, right.data() + done};
            processReplacing(outputs, n);
        }
        EXPECT_EQ(left, right);
        return left;
    }
    void startUp(float rate = 44100.0f, VstInt32 block = 512) {
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        dispatch(effSetBlockSize, 0, block);
        dispatch(effMainsChanged, 0, 1);
    }

private:
    std::unique_ptr<tbhost::PluginInstance> instance;
    long callCount = 0;
};

// Sample for sample: finite and within bound; names the first that is not.
inline ::testing::AssertionResult finiteWithin(const std::vector<float>& samples, float bound) {
    for (size_t i = 0; i < samples.size(); ++i) {
        if (!(std::fabs(samples[i]) <= bound)) {
            return ::testing::AssertionFailure() << "sample " << i << " is " << samples[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// The figure a stress test reached, on the test's output (and in its XML).
inline void reportFigure(const std::string& what, long count) {
    std::printf("[stress] %s: %ld\n", what.c_str(), count);
    ::testing::Test::RecordProperty(what, static_cast<int>(count));
}

// Runs the test body twice: with the thread's default control state, and with
// the flush-to-zero bits some hosts set; the plug-in must leave either alone.
class ControlStates : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        saved = floatControlState();
        setFloatControlState(saved | GetParam());
    }
    void TearDown() override { setFloatControlState(saved); }

private:
    unsigned saved = 0;
};

inline std::string controlStateName(const ::testing::TestParamInfo<unsigned>& info) {
    return info.param == 0 ? "DefaultControlState" : "FlushDenormals";
}

}  // namespace tbtest
