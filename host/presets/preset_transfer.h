// Preset and bank files in and out of a plug-in: what it holds saved as a
// PresetFile, and a PresetFile loaded into it. A plug-in whose flags hold
// ProgramChunks is saved as its opaque chunk (effGetChunk), any other as its
// parameter values and program names.
//
// Every call runs on the host's main thread, with the plug-in open and not
// rendering.
#pragma once

#include <string>
#include <vector>

#include "plugin_instance.h"
#include "preset_file.h"

namespace tbhost {

// [main-thread] The current program: its chunk, or its name and values.
PresetFile saveProgram(PluginInstance& plugin);

// [main-thread] Every program, and which is current: the bank's chunk, or each
// program's name and values (read by selecting each in turn; the current
// program and the values it holds now, edits included, are restored after).
PresetFile saveBank(PluginInstance& plugin);

struct PresetLoad {
    bool bank = false;   // what the user gave it as: --bank, else --preset
    bool force = false;  // load another plug-in's file
};

// [main-thread] Checks that file fits the plug-in, then loads it: a program
// into the current program, a bank into all programs (the bank's current one
// selected when it names one). False with *error, and the plug-in untouched,
// when it does not fit: the other kind of file, another plug-in's (unless
// load.force), a chunk for a plug-in without chunks, more parameters or
// programs than the plug-in has. Fewer are loaded with a warning in
// *warnings; the rest keep their values.
bool loadPresetFile(PluginInstance& plugin, const PresetFile& file, const PresetLoad& load,
                    std::vector<std::string>* warnings, std::string* error);

// A unique ID as its four characters, for messages: 'TBrd'.
std::string uniqueIdText(std::int32_t id);

}  // namespace tbhost
