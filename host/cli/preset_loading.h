// The preset and bank files of the command line: --bank and --preset loaded
// into a plug-in, --save-preset and --save-bank written from it, with one
// form of message for every command.
#pragma once

#include <functional>
#include <string>

#include "plugin_instance.h"

namespace tbhost {

// What the command line asks of preset files; empty paths ask nothing.
struct PresetFiles {
    std::string bank;    // --bank FILE.fxb: every program
    std::string preset;  // --preset FILE.fxp: into the current program
    bool force = false;  // --force: load another plug-in's file
    std::string saveBank;
    std::string savePreset;
};

using PresetWarning = std::function<void(const std::string&)>;

// [main-thread] Reads the file at path and loads it into the open plug-in as
// a bank or a program. False with *error ("cannot load 'x.fxp': ...") when the
// file is unreadable, broken or does not fit; the plug-in is untouched then.
// Warnings (a wrong byte-size field, fewer values than the plug-in has) go to warn.
bool loadPresetFromFile(PluginInstance& plugin, const std::string& path, bool bank, bool force,
                        const PresetWarning& warn, std::string* error);

// [main-thread] Writes the files of files.saveBank and files.savePreset from
// the plug-in, each whole or not at all. False with *error at the first that fails.
bool savePresetFiles(PluginInstance& plugin, const PresetFiles& files, std::string* error);

}  // namespace tbhost
