// tonebird-host list: every VST 2 plug-in in the search folders and their
// subfolders, each probed in a child process so that one that crashes or
// hangs is reported and passed over.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command.h"
#include "command_line.h"
#include "plugin_probe.h"
#include "plugin_search.h"
#include "preset_transfer.h"

namespace tbhost {

namespace {

const char* const kListUsage =
    "usage: tonebird-host list [options]\n"
    "\n"
    "Lists every VST 2 plug-in in the folders that PLUGIN names are looked for in\n"
    "(LXVST_PATH, VST_PATH, ~/.vst, ~/.lxvst, /usr/local/lib/vst, /usr/lib/vst, their\n"
    "lib64 and lxvst variants) and their subfolders: name, vendor, instrument or\n"
    "effect, inputs and outputs, unique ID and file. Each plug-in is opened in a\n"
    "process of its own; one that crashes or does not answer in time is reported on\n"
    "standard error and skipped.\n"
    "\n"
    "options:\n"
    "      --json            one JSON object: \"plugins\" and \"failed\", for scripts\n"
    "      --timeout SECONDS the time each plug-in has to answer, 0.1 to 600\n"
    "                        (default 10)\n"
    "  -h, --help            this text\n";

// The long names here are what the loop in runListCommand compares option.name with, so a new
// option needs an entry in this table, a branch there and a line in kListUsage. --help has no
// branch because asksForHelp answers it first.
const std::vector<OptionSpec> kListOptions = {
    {"--json", 0, OptionSpec::Value::None},
    {"--timeout", 0, OptionSpec::Value::Required},
    {"--help", 'h', OptionSpec::Value::None},
};

// Returns text as a JSON string, quotes included. The quote, the backslash and bytes below 0x20
// are escaped; other bytes pass through as they are, so UTF-8 stays UTF-8.
std::string jsonText(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Where char is signed, a byte of 0x80 or more is negative and would pass the test for
        // being below 0x20; the unsigned copy prevents that.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// The four characters of a unique ID, without quotes.
std::string idCharacters(std::int32_t id) {
    // Cuts the first and last characters, the quotes uniqueIdText puts around the ID. substr
    // throws on an empty string, so this relies on the quotes being there.
    std::string quoted = uniqueIdText(id);
    return quoted.substr(1, quoted.size() - 2);
}

// Sorts the probes into two arrays in one pass and prints them together at the end. A failed probe
// gives its path and reason alone, as its other fields may be no more than defaults.
void printJson(const std::vector<PluginProbe>& probes) {
    std::string plugins;
    std::string failed;
    for (const PluginProbe& probe : probes) {
        if (!probe.ok()) {
            // The comma goes before an entry unless the array is still empty, so none trails at
            // the end, which JSON forbids. The std::string is needed because two character
            // pointers cannot be added.
            failed += std::string(failed.empty() ? "" : ",") + "\n    {\"path\": " +
                      jsonText(probe.path) + ", \"reason\": " + jsonText(probe.failure) + "}";
            continue;
        }
        plugins += std::string(plugins.empty() ? "" : ",") + "\n    {\"name\": " +
                   jsonText(probe.effectName) + ", \"vendor\": " + jsonText(probe.vendor) +
                   ", \"product\": " + jsonText(probe.product) + ", \"kind\": " +
                   (probe.instrument ? "\"instrument\"" : "\"effect\"") +
                   ", \"inputs\": " + std::to_string(probe.inputs) +
                   ", \"outputs\": " + std::to_string(probe.outputs) +
                   ", \"unique_id\": " + jsonText(idCharacters(probe.uniqueId)) +
                   ", \"unique_id_number\": " + std::to_string(probe.uniqueId) +
                   ", \"version\": " + std::to_string(probe.version) +
                   ", \"programs\": " + std::to_string(probe.programs) +
                   ", \"parameters\": " + std::to_string(probe.parameters) +
                   ", \"path\": " + jsonText(probe.path) + "}";
    }
    // An empty array closes at once, as []; otherwise the bracket goes on a line of its own.
    std::printf("{\n  \"plugins\": [%s%s],\n  \"failed\": [%s%s]\n}\n", plugins.c_str(),
                plugins.empty() ? "" : "\n  ", failed.c_str(), failed.empty() ? "" : "\n  ");
}

void printTable(const std::vector<PluginProbe>& probes) {
    // The columns start as wide as their headings, NAME and VENDOR, and grow to the longest text
    // in bytes, which is also what printf pads by.
    std::size_t nameWidth = 4;
    std::size_t vendorWidth = 6;
    for (const PluginProbe& probe : probes) {
        if (probe.ok()) {
            nameWidth = std::max(nameWidth, probe.effectName.size());
            vendorWidth = std::max(vendorWidth, probe.vendor.size());
        }
    }
    // The * in a printf format takes an int, not a size_t.
    const int nw = static_cast<int>(nameWidth);
    const int vw = static_cast<int>(vendorWidth);
    std::printf("%-*s  %-*s  %-10s  %3s  %3s  %-6s  %s\n", nw, "NAME", vw, "VENDOR", "KIND", "IN",
                "OUT", "ID", "PATH");
    for (const PluginProbe& probe : probes) {
        // Failed probes get no row; runListCommand has already warned of them.
        if (probe.ok()) {
            std::printf("%-*s  %-*s  %-10s  %3d  %3d  %-6s  %s\n", nw, probe.effectName.c_str(), vw,
                        probe.vendor.c_str(), probe.instrument ? "instrument" : "effect",
                        probe.inputs, probe.outputs, uniqueIdText(probe.uniqueId).c_str(),
                        probe.path.c_str());
        }
    }
}

}  // namespace

int runListCommand(const Arguments& args) {
    if (asksForHelp(args)) {
        std::fputs(kListUsage, stdout);
        return 0;
    }
    CommandLine line;
    std::string error;
    if (!splitCommandLine(args, kListOptions, &line, &error)) {
        return reportUsageError(error, kListUsage);
    }
    if (!line.operands.empty()) {
        return reportUsageError("too many arguments: '" + line.operands[0] + "'", kListUsage);
    }
    int timeLimitMs = kProbeTimeLimitMs;
    bool json = false;
    for (const GivenOption& option : line.options) {
        if (option.name == "--json") {
            json = true;
        } else if (option.name == "--timeout") {
            char* end = nullptr;
            double seconds = std::strtod(option.value.c_str(), &end);
            // strtod leaves end at the first character it could not use, so "5s" is refused at the
            // s. An empty value has to be tested by itself, as its *end is '\0' too. The range is
            // tested through ! so that NaN, for which both comparisons are false, is refused as
            // well.
            if (option.value.empty() || *end != '\0' || !(seconds >= 0.1 && seconds <= 600.0)) {
                return reportUsageError("bad value '" + option.value +
                                            "' for --timeout: seconds from 0.1 to 600",
                                        kListUsage);
            }
            // 2.5 becomes 2500; the largest value, 600000, fits an int easily.
            timeLimitMs = static_cast<int>(seconds * 1000.0);
        }
    }
    const std::vector<PluginProbe> probes =
        probePlugins(listPluginFiles(pluginFolders()), timeLimitMs);
    // Failed plug-ins are warned of in both output forms and leave the exit status alone.
    for (const PluginProbe& probe : probes) {
        if (!probe.ok()) {
            reportWarning("'" + probe.path + "': " + probe.failure + "; skipped");
        }
    }
    if (json) {
        printJson(probes);
    } else {
        printTable(probes);
    }
    // printf may only have filled a buffer, so a write error can first show at this flush; ferror
    // also remembers earlier ones.
    std::fflush(stdout);
    return std::ferror(stdout) ? reportFailure("cannot write the list to standard output") : 0;
}

}  // namespace tbhost
