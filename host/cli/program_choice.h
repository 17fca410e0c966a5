// Finds the program a user names on the command line, for every command that
// takes --program.
#pragma once

#include <string>

#include "plugin_instance.h"

namespace tbhost {

// An index, else a name as the plug-in lists it (exactly, else ignoring
// case). Answers -1 with *error set (listing the programs) when none fits.
VstInt32 findProgram(PluginInstance& plugin, const std::string& wanted, std::string* error);

}  // namespace tbhost
