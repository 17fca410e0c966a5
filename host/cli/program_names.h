// The names of a plug-in's programs as a host shows them. Some plug-ins
// (Debian's amsynth, with 3,584 programs) answer effGetProgramNameIndexed
// with nothing; for those the name effGetProgramName gives while the program
// is selected is taken, and the program current before is selected again.
#pragma once

#include <string>
#include <vector>

#include "plugin_instance.h"

namespace tbhost {

// One name per program, "" for a program that has none either way.
std::vector<std::string> programNames(PluginInstance& plugin);

}  // namespace tbhost
