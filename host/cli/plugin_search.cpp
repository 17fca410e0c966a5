/*
 * Turns what a user typed for a plug-in into a path to load, trying the cheapest tests first.
 * resolvePlugin passes a path through, then tries one exact file name in each folder, then
 * compares loose names over a full listing, and probes the plug-ins themselves only when all of
 * that found nothing. The folders are read from the environment anew on each call, so no state is
 * kept between calls. An empty string returned means failure, with the reason in *error.
 */
#include "plugin_search.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace tbhost {

namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr char kListSeparator = ';';
// The colon makes a name with a drive letter, such as "C:synth.dll", count as a path.
constexpr const char* kSeparators = "/\\:";
constexpr const char* kExtension = ".dll";
const std::vector<const char*> kSystemFolders;
#else
constexpr char kListSeparator = ':';
constexpr const char* kSeparators = "/";
constexpr const char* kExtension = ".so";
const std::vector<const char*> kSystemFolders = {
    "/usr/local/lib/vst", "/usr/local/lib/lxvst", "/usr/local/lib64/vst", "/usr/local/lib64/lxvst",
    "/usr/lib/vst",       "/usr/lib/lxvst",       "/usr/lib64/vst",       "/usr/lib64/lxvst",
};
#endif

// Subfolders deeper than this are not searched (nor links that loop).
constexpr int kMaxDepth = 8;

// The overload with an error code answers false where the plain one would throw, for instance on a
// folder that may not be read.
bool isFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

void addList(const char* variable, std::vector<std::string>* folders) {
    const char* value = std::getenv(variable);
    if (value == nullptr) {
        return;
    }
    std::string list = value;
    std::size_t start = 0;
    // The <= lets the last entry end at the string's end: "a:b" gives "a" (0 to 1) and "b" (2 to
    // 3), then start is 4 and the loop stops. Empty entries, as in "a::b", are dropped.
    while (start <= list.size()) {
        std::size_t end = list.find(kListSeparator, start);
        if (end == std::string::npos) {
            end = list.size();
        }
        if (end > start) {
            folders->push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        // tolower is undefined for negative values, which a plain char can hold for bytes above
        // 127, hence the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool endsWith(const std::string& text, const std::string& end) {
    // The sizes are compared first, since the unsigned subtraction would wrap round for a text
    // shorter than end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool isPluginFile(const fs::path& path) {
    // Only the last extension counts and its case does not: "Kars.SO" is taken, "kars.so.1" is
    // not.
    return lowerCase(path.extension().string()) == kExtension;
}

std::string joinPaths(const std::vector<std::string>& paths) {
    std::string joined;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Two paths read "'a' and 'b'", three read "'a', 'b' and 'c'".
        joined += (i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ") + ("'" + paths[i] + "'");
    }
    return joined;
}

// The one file of matches, or "" with *error naming them all or where none was.
std::string onlyMatch(const std::string& name, const std::vector<std::string>& matches,
                      const char* how, std::string* error) {
    // The callers pass at least one match, so going past this test means that several files fit.
    if (matches.size() == 1) {
        return matches.front();
    }
    *error = "plug-in name '" + name + "' fits " + std::to_string(matches.size()) + " files " +
             how + ": " + joinPaths(matches) + "; give the path of the one to use";
    return "";
}

}  // namespace

std::vector<std::string> pluginFolders() {
    std::vector<std::string> folders;
    addList("LXVST_PATH", &folders);
    addList("VST_PATH", &folders);
    const char* home = std::getenv("HOME");
    // An empty HOME would otherwise put "/.vst" at the root of the file system into the list.
    if (home != nullptr && *home != '\0') {
        folders.push_back(std::string(home) + "/.vst");
        folders.push_back(std::string(home) + "/.lxvst");
    }
    for (const char* folder : kSystemFolders) {
        folders.push_back(folder);
    }
    return folders;
}

std::vector<std::string> listPluginFiles(const std::vector<std::string>& folders) {
    std::vector<std::string> files;
    std::set<std::string> seen;  // by the file each path leads to
    for (const std::string& folder : folders) {
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            continue;
        }
        // Files before links to them, so that a file reached both ways is
        // listed by its own name.
        std::vector<std::pair<bool, std::string>> found;
        auto options = fs::directory_options::skip_permission_denied |
                       fs::directory_options::follow_directory_symlink;
        fs::recursive_directory_iterator walk(folder, options, error);
        // An error while walking ends the walk of this folder only; the files found up to then are
        // still listed.
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            // Entries directly in folder have depth 0, so files up to eight subfolders down are
            // seen. This stands before the file test because a subfolder leaves the loop there.
            if (walk.depth() >= kMaxDepth) {
                walk.disable_recursion_pending();
            }
            std::error_code typeError;
            if (!walk->is_regular_file(typeError) || !isPluginFile(walk->path())) {
                continue;
            }
            std::error_code linkError;
            found.emplace_back(walk->is_symlink(linkError), walk->path().string());
        }
        std::sort(found.begin(), found.end());
        for (const auto& [isLink, path] : found) {
            std::error_code canonicalError;
            std::string identity = fs::canonical(path, canonicalError).string();
            // The set spans all folders, so a file reached again from a later folder is dropped.
            // When the canonical path cannot be found, the path itself is the key; the empty
            // result would make all such files look like one.
            if (seen.insert(canonicalError ? path : identity).second) {
                files.push_back(path);
            }
        }
    }
    return files;
}

std::string looseName(const std::string& fileOrName) {
    std::string name = lowerCase(fs::path(fileOrName).filename().string());
    // "/usr/lib/vst/Kars-vst.so" becomes "kars-vst.so", then "kars-vst", then "kars". The
    // extension has to go first, or the suffix would not be at the end.
    if (endsWith(name, kExtension)) {
        name.resize(name.size() - std::string(kExtension).size());
    }
    if (endsWith(name, "-vst") || endsWith(name, "_vst")) {
        name.resize(name.size() - 4);
    }
    return name;
}

std::string resolvePlugin(const std::string& name, std::string* error) {
    // A name with a separator is returned even when no such file exists, leaving the failure to
    // the loading. A file in the working directory wins over the search folders.
    if (name.find_first_of(kSeparators) != std::string::npos || isFile(name)) {
        return name;
    }
    const std::vector<std::string> folders = pluginFolders();
    // The case of the extension matters here: "Kars.SO" is looked for as "Kars.SO.so", and is left
    // to the loose comparison below.
    const std::string fileName = endsWith(name, kExtension) ? name : name + kExtension;
    for (const std::string& folder : folders) {
        std::string candidate = folder + "/" + fileName;
        if (isFile(candidate)) {
            return candidate;
        }
    }
    const std::vector<std::string> files = listPluginFiles(folders);
    const std::string wanted = looseName(name);
    std::vector<std::string> byFileName;
    for (const std::string& file : files) {
        if (looseName(file) == wanted) {
            byFileName.push_back(file);
        }
    }
    if (!byFileName.empty()) {
        // Several fitting file names are an error at once; effect names are not tried to decide
        // between them.
        return onlyMatch(name, byFileName, "by file name", error);
    }
    std::vector<std::string> byEffectName;
    const std::string lowerName = lowerCase(name);
    // Comes last because every listed file has to be probed. The whole typed name is compared, so
    // an extension or "-vst" suffix in it is not removed.
    for (const PluginProbe& probe : probePlugins(files, kProbeTimeLimitMs)) {
        if (probe.ok() && lowerCase(probe.effectName) == lowerName) {
            byEffectName.push_back(probe.path);
        }
    }
    if (!byEffectName.empty()) {
        return onlyMatch(name, byEffectName, "by effect name", error);
    }
    std::string shown;
    for (const std::string& folder : folders) {
        shown += (shown.empty() ? "" : ", ") + folder;
    }
    *error = "no plug-in '" + name + "': no file of that name, and no " + fileName +
             " nor plug-in of that name in " +
             (shown.empty() ? "any folder (set VST_PATH)" : shown) +
             " ('tonebird-host list' shows the plug-ins there)";
    return "";
}

}  // namespace tbhost
