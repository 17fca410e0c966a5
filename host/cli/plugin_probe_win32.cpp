// Windows has no fork: each plug-in is probed in this process, and one that
// crashes ends the listing.
#include "plugin_probe.h"

namespace tbhost {

std::vector<PluginProbe> probePlugins(const std::vector<std::string>& paths, int /*timeLimitMs*/) {
    std::vector<PluginProbe> probes;
    for (const std::string& path : paths) {
        probes.push_back(probeHere(path));
    }
    return probes;
}

}  // namespace tbhost
