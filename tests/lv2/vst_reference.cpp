/*
 * Hosts the VST plug-in for comparison: the constructor loads and resumes it, and run plays one
 * block, replacing left, right and echoed on each call. A failed load or creation leaves plugin
 * null, so valid() has to be checked before the other methods are used.
 */
#include "vst_reference.h"

#include <string>

namespace tblv2test {

VstReference::VstReference(float sampleRate, VstInt32 blockSize) {
    std::string error;
    library = tbhost::PluginLibrary::load(TONEBIRD_PLUGIN_PATH, &error);
    if (!library) {
        return;
    }
    plugin = tbhost::PluginInstance::create(*library);
    if (!plugin) {
        return;
    }
    plugin->settings().recordCalls = false;
    plugin->settings().sampleRate = sampleRate;
    plugin->settings().blockSize = blockSize;
    plugin->open();
    plugin->setSampleRate(sampleRate);
    plugin->setBlockSize(blockSize);
    plugin->resume();
}

void VstReference::run(std::uint32_t frames, const std::vector<MidiAt>& events) {
    std::vector<VstMidiEvent> list;
    for (const MidiAt& event : events) {
        // Messages shorter than three bytes are padded with 0.
        const auto byte = [&event](std::size_t i) -> unsigned char {
            return i < event.bytes.size() ? event.bytes[i] : 0;
        };
        list.push_back(tbhost::PluginInstance::midiEvent(byte(0), byte(1), byte(2),
                                                         static_cast<VstInt32>(event.frame)));
    }
    // Cleared before sendEvents, so that echoes logged during either call below are kept and those
    // of the previous block are not.
    plugin->log().midiOut.clear();
    if (!list.empty()) {
        plugin->sendEvents(list);
    }
    // At least one sample, so that data() points at real storage even for 0 frames.
    left.assign(frames > 0 ? frames : 1, 0.0f);
    right.assign(frames > 0 ? frames : 1, 0.0f);
    float* outputs[2] = {left.data(), right.data()};
    plugin->processReplacing(nullptr, outputs, static_cast<VstInt32>(frames));
    echoed.clear();
    for (const VstMidiEvent& midi : plugin->log().midiOut) {
        echoed.push_back({midi.deltaFrames,
                          {static_cast<std::uint8_t>(midi.midiData[0]),
                           static_cast<std::uint8_t>(midi.midiData[1]),
                           static_cast<std::uint8_t>(midi.midiData[2])}});
    }
}

// Values are read from the current program, so this switches to the wanted one and then back.
std::vector<float> VstReference::programValues(int program) {
    const VstInt32 current = plugin->program();
    std::vector<float> values;
    plugin->setProgram(program);
    for (VstInt32 i = 0; i < plugin->effect()->numParams; ++i) {
        values.push_back(plugin->getParameter(i));
    }
    plugin->setProgram(current);
    return values;
}

}  // namespace tblv2test
