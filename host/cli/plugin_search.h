// Finds a plug-in named on the command line, the same way for every command.
//
// A name holding a folder separator, or naming an existing file, is used as
// given. Any other name is looked for in the search folders, in order:
//   the folders listed in LXVST_PATH, then in VST_PATH (':' between them; ';'
//   on Windows), then ~/.vst, ~/.lxvst, and /usr/local/lib, /usr/local/lib64,
//   /usr/lib, /usr/lib64, each with vst then lxvst (Linux only).
// First NAME.so (NAME.dll on Windows; NAME as given when it ends so) directly
// in a folder: the first found wins, as with PATH. Else, without regard to
// case, among the plug-in files in the folders and their subfolders: the file
// name with or without its extension and with or without a "-vst" or "_vst"
// suffix ("kars" finds Kars-vst.so), then the effect name the plug-in gives
// (each file probed as `list` does). Two files that fit are an error naming
// both.
#pragma once

#include <string>
#include <vector>

#include "plugin_probe.h"

namespace tbhost {

// How long a plug-in may take to say what it is, by default.
constexpr int kProbeTimeLimitMs = 10000;

// The search folders, in order.
std::vector<std::string> pluginFolders();

// Every plug-in file in folders and their subfolders, each file once, in
// folder order and by name within a folder. Folders that are missing or
// cannot be read are passed over.
std::vector<std::string> listPluginFiles(const std::vector<std::string>& folders);

// The name a file is known by when named loosely: its file name in lower
// case without the extension and without a "-vst" / "_vst" suffix.
std::string looseName(const std::string& fileOrName);

// The path to load, or "" with *error telling where it was looked for (or
// naming the files that fit).
std::string resolvePlugin(const std::string& name, std::string* error);

}  // namespace tbhost
