// What a plug-in file holds, read by loading it away from the host: in a
// child process with a time limit, so that a plug-in that crashes or hangs
// while it is opened is reported and the host goes on.
//
// [main-thread] Called from one thread; the host has no other threads yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tbhost {

struct PluginProbe {
    std::string path;
    std::string failure;  // why the probe gave nothing; empty when it worked
    std::string effectName;
    std::string vendor;
    std::string product;
    bool instrument = false;  // IsSynth among its flags
    int inputs = 0;
    int outputs = 0;
    std::int32_t uniqueId = 0;
    std::int32_t version = 0;
    int programs = 0;
    int parameters = 0;
    long category = 0;

    bool ok() const { return failure.empty(); }
};

// Probes each file, at most timeLimitMs for each.
std::vector<PluginProbe> probePlugins(const std::vector<std::string>& paths, int timeLimitMs);

// The probe's fields as lines of text, the form a child hands back, and back.
std::string encodeProbe(const PluginProbe& probe);
bool decodeProbe(const std::string& text, PluginProbe* probe);

// Loads path in this process and reads what it says of itself.
PluginProbe probeHere(const std::string& path);

}  // namespace tbhost
