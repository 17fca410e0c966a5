/*
 * Brings a plug-in to the point where it can be played, in two calls: loadSoundingPlugin fills a
 * SoundingPlugin, then applyParameterSettings sets values on its instance. The settings are worked
 * through twice, first to turn names into indexes and check them, then to set them, so that one
 * bad setting changes nothing.
 */
#include "plugin_setup.h"

#include <strings.h>

namespace tbhost {

bool loadSoundingPlugin(const std::string& path, SoundingPlugin* loaded, std::string* error) {
    // On a later failure the library stays in *loaded and is released along with it by the caller.
    loaded->library = PluginLibrary::load(path, error);
    if (!loaded->library) {
        return false;
    }
    HostSettings settings;
    settings.recordCalls = false;
    settings.recordMidiOut = false;
    loaded->plugin = PluginInstance::create(*loaded->library, settings);
    if (!loaded->plugin) {
        *error = "'" + path + "' gave no effect from its entry point";
        return false;
    }
    if (loaded->plugin->effect()->numOutputs < 1) {
        *error = "'" + path + "' has no audio outputs";
        return false;
    }
    return true;
}

namespace {

// The index of the parameter named name: as the plug-in names it, else the
// one name that differs only in case. -1 with *error listing the names.
VstInt32 findParameter(PluginInstance& plugin, const std::string& name, std::string* error) {
    const VstInt32 count = plugin.effect()->numParams;
    std::vector<std::string> names;
    // An exact match ends the search at once, so of several equal names the first is taken. The
    // loops below run only when names is complete.
    for (VstInt32 i = 0; i < count; ++i) {
        names.push_back(plugin.parameterName(i));
        if (names.back() == name) {
            return i;
        }
    }
    std::vector<VstInt32> nearly;
    for (VstInt32 i = 0; i < count; ++i) {
        if (strcasecmp(names[i].c_str(), name.c_str()) == 0) {
            nearly.push_back(i);
        }
    }
    // With parameters "Gain" and "GAIN", asking for "gain" fits both and is refused, while "GAIN"
    // was already found above.
    if (nearly.size() == 1) {
        return nearly.front();
    }
    std::string list;
    for (VstInt32 i = 0; i < count; ++i) {
        list += (list.empty() ? "" : ", ") + std::to_string(i) + " '" + names[i] + "'";
    }
    *error = (nearly.empty() ? "unknown parameter '" : "ambiguous parameter name '") + name +
             "' (the plug-in's parameters: " + (list.empty() ? "none" : list) + ")";
    return -1;
}

}  // namespace

bool applyParameterSettings(PluginInstance& plugin, const std::vector<ParameterSetting>& settings,
                            std::string* error) {
    const VstInt32 count = plugin.effect()->numParams;
    // A copy, because the indexes found for names are written into it.
    std::vector<ParameterSetting> found = settings;
    for (ParameterSetting& setting : found) {
        if (!setting.name.empty()) {
            setting.index = findParameter(plugin, setting.name, error);
            if (setting.index < 0) {
                return false;
            }
        }
        if (setting.index >= count) {
            *error = "parameter index " + std::to_string(setting.index) +
                     " out of range (the plug-in has " + std::to_string(count) + " parameters" +
                     (count > 0 ? ": 0 to " + std::to_string(count - 1) : "") + ")";
            return false;
        }
    }
    // A parameter given twice ends with the later value.
    for (const ParameterSetting& setting : found) {
        plugin.setParameter(setting.index, setting.value);
    }
    return true;
}

}  // namespace tbhost
