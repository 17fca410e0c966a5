// The VST 2 library of the same instrument, driven the way the LV2 tests
// drive the bundle, so that both outputs can be compared bit for bit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lv2_test_host.h"
#include "plugin_instance.h"
#include "plugin_library.h"

namespace tblv2test {

class VstReference {
public:
    // Loads tonebird.so, opens it, sets rate and block size and resumes it.
    VstReference(float sampleRate, VstInt32 blockSize);

    bool valid() const { return plugin != nullptr; }
    tbhost::PluginInstance& instance() { return *plugin; }

    // One block: the events (frames taken as they are) through
    // effProcessEvents, then processReplacing; the output in left and right,
    // the MIDI the plug-in sent back in echoed.
    void run(std::uint32_t frames, const std::vector<MidiAt>& events = {});

    // The 12 values of a program, as the plug-in holds them.
    std::vector<float> programValues(int program);

    std::vector<float> left;
    std::vector<float> right;
    std::vector<MidiAt> echoed;

private:
    std::unique_ptr<tbhost::PluginLibrary> library;
    std::unique_ptr<tbhost::PluginInstance> plugin;
};

}  // namespace tblv2test
