/*
 * Asks for names by index first, and selects in turn only the programs that gave none that way.
 */
#include "program_names.h"

namespace tbhost {

std::vector<std::string> programNames(PluginInstance& plugin) {
    const VstInt32 count = plugin.effect()->numPrograms;
    std::vector<std::string> names;
    std::vector<VstInt32> unanswered;
    for (VstInt32 i = 0; i < count; ++i) {
        bool answered = false;
        names.push_back(plugin.programNameIndexed(i, &answered));
        if (!answered || names.back().empty()) {
            unanswered.push_back(i);
        }
    }
    if (unanswered.empty()) {
        return names;
    }
    // Read before the loop moves the selection. The first pass added an entry for each program, so
    // names[i] exists.
    const VstInt32 current = plugin.program();
    for (VstInt32 i : unanswered) {
        plugin.setProgram(i);
        names[static_cast<std::size_t>(i)] = plugin.programName();
    }
    plugin.setProgram(current);
    return names;
}

}  // namespace tbhost
