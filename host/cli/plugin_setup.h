// What the command line chooses of a plug-in before it plays: a program by
// index or name, and parameter values. Shared by render and play.
#pragma once

#include <string>
#include <vector>

#include "plugin_instance.h"
#include "render_options.h"

namespace tbhost {

// [main-thread] Picks the program named on the command line: an index, else a
// name as the plug-in lists it (exactly, else ignoring case). Answers -1 with
// *error set.
VstInt32 findProgram(PluginInstance& plugin, const std::string& wanted, std::string* error);

// [main-thread] Sets each parameter in order. False, with *error set and the
// rest not set, at the first index the plug-in does not have.
bool applyParameterSettings(PluginInstance& plugin, const std::vector<ParameterSetting>& settings,
                            std::string* error);

}  // namespace tbhost
