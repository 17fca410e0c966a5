/*
 * Opens the library at a path, creates a plug-in instance from it, and then applies a list of
 * parameter values to that instance. The first failing step returns at once with a message, and
 * whatever was already loaded stays in the caller's struct.
 */
#include "plugin_setup.h"

namespace tbhost {

bool loadSoundingPlugin(const std::string& path, SoundingPlugin* loaded, std::string* error) {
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

bool applyParameterSettings(PluginInstance& plugin, const std::vector<ParameterSetting>& settings,
                            std::string* error) {
    const VstInt32 count = plugin.effect()->numParams;
    for (const ParameterSetting& setting : settings) {
        // Only the upper end is tested, because parseParameterSetting accepts no negative index.
        // With 10 parameters, 9 passes and 10 fails.
        if (setting.index >= count) {
            *error = "parameter index " + std::to_string(setting.index) +
                     " out of range (the plug-in has " + std::to_string(count) + " parameters" +
                     (count > 0 ? ": 0 to " + std::to_string(count - 1) : "") + ")";
            return false;
        }
        plugin.setParameter(setting.index, setting.value);
    }
    return true;
}

}  // namespace tbhost
