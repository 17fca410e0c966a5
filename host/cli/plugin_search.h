// Finds a plug-in named on the command line, the same way for every command.
//
// A name holding a folder separator, or naming an existing file, is used as
// given. Any other name ("tonebird", or "tonebird.so") is looked for as
// NAME.so (NAME.dll on Windows; NAME as given when it already ends so) in
// these folders, first match wins:
//   the folders listed in LXVST_PATH, then in VST_PATH (':' between them; ';'
//   on Windows), then ~/.vst, ~/.lxvst, and /usr/local/lib, /usr/local/lib64,
//   /usr/lib, /usr/lib64, each with vst then lxvst (Linux only).
#pragma once

#include <string>
#include <vector>

namespace tbhost {

struct PluginSearch {
    std::string path;                  // the file found, or "" when none
    std::vector<std::string> folders;  // where it was looked for, in order
    std::string fileName;              // the name looked for in each
};

PluginSearch findPlugin(const std::string& name);

// The path to load, or "" with *error telling where it was looked for.
std::string resolvePlugin(const std::string& name, std::string* error);

}  // namespace tbhost
