// The parameter values the command line sets before a plug-in plays (--set),
// for every command that takes them (render, play).
#pragma once

#include <string>
#include <vector>

#include "plugin_instance.h"
#include "render_options.h"

namespace tbhost {

// [main-thread] Sets each parameter in order. False, with *error set and the
// rest not set, at the first index the plug-in does not have.
bool applyParameterSettings(PluginInstance& plugin, const std::vector<ParameterSetting>& settings,
                            std::string* error);

}  // namespace tbhost
