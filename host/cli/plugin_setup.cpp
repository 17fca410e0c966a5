#include "plugin_setup.h"

namespace tbhost {

bool applyParameterSettings(PluginInstance& plugin, const std::vector<ParameterSetting>& settings,
                            std::string* error) {
    const VstInt32 count = plugin.effect()->numParams;
    for (const ParameterSetting& setting : settings) {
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
