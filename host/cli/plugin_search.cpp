/*
 * Turns a plug-in name from the command line into a file path. findPlugin takes a path or an
 * existing file as it stands, and otherwise tries the name, with the platform's extension, in a
 * list of folders. It records the file name and folders it used, from which resolvePlugin builds
 * the message when nothing was found.
 */
#include "plugin_search.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tbhost {

namespace {

#if defined(_WIN32)
constexpr char kListSeparator = ';';
// One of these in a name marks it as a path; the colon covers forms such as "C:name.dll".
constexpr const char* kSeparators = "/\\:";
constexpr const char* kExtension = ".dll";
const std::vector<const char*> kSystemFolders;
#else
constexpr char kListSeparator = ':';
constexpr const char* kSeparators = "/";
constexpr const char* kExtension = ".so";
// Searched in this order, after the folders from the environment.
const std::vector<const char*> kSystemFolders = {
    "/usr/local/lib/vst", "/usr/local/lib/lxvst", "/usr/local/lib64/vst", "/usr/local/lib64/lxvst",
    "/usr/lib/vst",       "/usr/lib/lxvst",       "/usr/lib64/vst",       "/usr/lib64/lxvst",
};
#endif

bool isFile(const std::string& path) {
    std::error_code error;
    // With the error_code overload, a folder that cannot be read counts as "no file" instead of
    // throwing.
    return std::filesystem::is_regular_file(path, error);
}

void addList(const char* variable, std::vector<std::string>* folders) {
    const char* value = std::getenv(variable);
    if (value == nullptr) {
        return;
    }
    std::string list = value;
    std::size_t start = 0;
    // Empty entries are skipped: "a::b" adds "a" and "b", then start becomes 5, past the size of
    // 4, and the loop ends.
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

bool endsWith(const std::string& text, const std::string& end) {
    // The size test comes first, because the unsigned subtraction would wrap for a shorter text.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

PluginSearch findPlugin(const std::string& name) {
    PluginSearch search;
    // A name with a separator is not checked for existence; a wrong path shows up on loading.
    if (name.find_first_of(kSeparators) != std::string::npos || isFile(name)) {
        search.path = name;
        return search;
    }
    search.fileName = endsWith(name, kExtension) ? name : name + kExtension;
    addList("LXVST_PATH", &search.folders);
    addList("VST_PATH", &search.folders);
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        search.folders.push_back(std::string(home) + "/.vst");
        search.folders.push_back(std::string(home) + "/.lxvst");
    }
    for (const char* folder : kSystemFolders) {
        search.folders.push_back(folder);
    }
    // The first match wins, so LXVST_PATH goes before VST_PATH, the home folders and the system
    // folders.
    for (const std::string& folder : search.folders) {
        std::string candidate = folder + "/" + search.fileName;
        if (isFile(candidate)) {
            search.path = candidate;
            return search;
        }
    }
    return search;
}

// Answers an empty string when nothing was found, and only then writes error.
std::string resolvePlugin(const std::string& name, std::string* error) {
    PluginSearch search = findPlugin(name);
    if (search.path.empty()) {
        std::string folders;
        for (const std::string& folder : search.folders) {
            folders += (folders.empty() ? "" : ", ") + folder;
        }
        *error = "no plug-in '" + name + "': no file of that name, and no " + search.fileName +
                 " in " + (folders.empty() ? "any folder (set VST_PATH)" : folders);
    }
    return search.path;
}

}  // namespace tbhost
