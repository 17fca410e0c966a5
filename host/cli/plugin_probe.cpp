/*
 * Reads what a VST 2 plug-in says of itself and turns the result into text and back, so that it
 * can pass between processes. probeHere loads and opens the plug-in in the calling process;
 * encodeProbe writes the outcome, good or bad, as five lines, and decodeProbe reads them. Both
 * must keep the same order of lines and numbers. The path is not in the text, so the caller of
 * decodeProbe sets it beforehand.
 */
#include "plugin_probe.h"

#include <sstream>

#include "plugin_instance.h"
#include "plugin_library.h"

namespace tbhost {

namespace {

// Texts go one to a line: line breaks and other controls become spaces.
std::string oneLine(const std::string& text) {
    std::string line = text;
    // A line break inside a name would push the later texts down a line, and decodeProbe would
    // take them for the wrong fields.
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
            c = ' ';
        }
    }
    return line;
}

}  // namespace

std::string encodeProbe(const PluginProbe& probe) {
    std::ostringstream out;
    out << oneLine(probe.failure) << '\n'
        << oneLine(probe.effectName) << '\n'
        << oneLine(probe.vendor) << '\n'
        << oneLine(probe.product) << '\n'
        << probe.instrument << ' ' << probe.inputs << ' ' << probe.outputs << ' '
        << probe.uniqueId << ' ' << probe.version << ' ' << probe.programs << ' '
        << probe.parameters << ' ' << probe.category << '\n';
    return out.str();
}

bool decodeProbe(const std::string& text, PluginProbe* probe) {
    std::istringstream in(text);
    PluginProbe read;
    // Kept from the caller, as *probe is replaced as a whole below. On a false return *probe is
    // unchanged, since everything is read into this copy first.
    read.path = probe->path;
    std::string numbers;
    if (!std::getline(in, read.failure) || !std::getline(in, read.effectName) ||
        !std::getline(in, read.vendor) || !std::getline(in, read.product) ||
        !std::getline(in, numbers)) {
        return false;
    }
    std::istringstream fields(numbers);
    // Fails on a missing or malformed number, so an answer cut short is refused. The first field
    // is a bool, which the stream writes and accepts as 0 or 1.
    if (!(fields >> read.instrument >> read.inputs >> read.outputs >> read.uniqueId >>
          read.version >> read.programs >> read.parameters >> read.category)) {
        return false;
    }
    *probe = read;
    return true;
}

PluginProbe probeHere(const std::string& path) {
    PluginProbe probe;
    probe.path = path;
    std::string error;
    auto library = PluginLibrary::load(path, &error);
    if (!library) {
        probe.failure = error;
        return probe;
    }
    HostSettings settings;
    settings.recordCalls = false;
    settings.recordMidiOut = false;
    auto plugin = PluginInstance::create(*library, settings);
    if (!plugin) {
        probe.failure = "gave no effect from its entry point";
        return probe;
    }
    plugin->open();
    AEffect* effect = plugin->effect();
    probe.effectName = plugin->effectName();
    probe.vendor = plugin->vendorString();
    probe.product = plugin->productString();
    probe.instrument = (effect->flags & effFlagsIsSynth) != 0;
    probe.inputs = effect->numInputs;
    probe.outputs = effect->numOutputs;
    probe.uniqueId = effect->uniqueID;
    probe.version = effect->version;
    probe.programs = effect->numPrograms;
    probe.parameters = effect->numParams;
    probe.category = static_cast<long>(plugin->dispatch(effGetPlugCategory));
    plugin->close();
    return probe;
}

}  // namespace tbhost
