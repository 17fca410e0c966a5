/*
 * Carries presets and banks between files and a plug-in. Loading reads the whole file into a
 * PresetFile before handing it to the plug-in, and saving takes a PresetFile from the plug-in
 * before writing it.
 */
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
    // Warnings wait until the load has succeeded, so a failed load reports its error alone.
    for (const std::string& warning : warnings) {
        warn(warning);
    }
    for (const std::string& warning : fits) {
        warn("'" + path + "': " + warning);
    }
    return true;
}

namespace {

// Writes file to path, unless it is a chunk the plug-in left empty: a file
// of nothing would lose the sound it was meant to keep.
bool writeSaved(const std::string& path, const PresetFile& file, std::string* error) {
    // Only an opaque file keeps its state in the chunk; for others an empty chunk is no reason to
    // refuse.
    if (file.opaque && file.chunk.empty()) {
        *error = "cannot save '" + path + "': the plug-in gave no chunk of its state";
        return false;
    }
    return writePresetFile(path, file, error);
}

}  // namespace

bool savePresetFiles(PluginInstance& plugin, const PresetFiles& files, std::string* error) {
    // A bank that fails keeps the preset from being written, but a bank already written stays when
    // the preset fails.
    if (!files.saveBank.empty() && !writeSaved(files.saveBank, saveBank(plugin), error)) {
        return false;
    }
    return files.savePreset.empty() || writeSaved(files.savePreset, saveProgram(plugin), error);
}

}  // namespace tbhost
