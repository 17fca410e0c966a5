#include "preset_loading.h"

#include <vector>

#include "preset_storage.h"
#include "preset_transfer.h"

namespace tbhost {

bool loadPresetFromFile(PluginInstance& plugin, const std::string& path, bool bank, bool force,
                        const PresetWarning& warn, std::string* error) {
    PresetFile file;
    std::vector<std::string> warnings;
    std::string reason;
    if (!readPresetFile(path, &file, &warnings, &reason)) {
        *error = "cannot load " + reason;
        return false;
    }
    PresetLoad load;
    load.bank = bank;
    load.force = force;
    std::vector<std::string> fits;
    if (!loadPresetFile(plugin, file, load, &fits, &reason)) {
        *error = "cannot load '" + path + "': " + reason;
        return false;
    }
    for (const std::string& warning : warnings) {
        warn(warning);
    }
    for (const std::string& warning : fits) {
        warn("'" + path + "': " + warning);
    }
    return true;
}

bool savePresetFiles(PluginInstance& plugin, const PresetFiles& files, std::string* error) {
    if (!files.saveBank.empty() && !writePresetFile(files.saveBank, saveBank(plugin), error)) {
        return false;
    }
    return files.savePreset.empty() || writePresetFile(files.savePreset, saveProgram(plugin), error);
}

}  // namespace tbhost
