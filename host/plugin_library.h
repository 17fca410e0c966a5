// A VST 2 plug-in library opened from a file, with its entry point resolved.
#pragma once

#include <memory>
#include <string>

#include "vst_abi.h"

namespace tbhost {

using PluginEntryProc = AEffect*(TONEBIRD_VST_CALL*)(audioMasterCallback host);

class PluginLibrary {
public:
    // Opens the library and looks up VSTPluginMain, then main. Answers null and
    // fills *error with a message fit for a user when either step fails.
    static std::unique_ptr<PluginLibrary> load(const std::string& path, std::string* error);
    ~PluginLibrary();

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    PluginEntryProc entryPoint() const { return entry; }
    const std::string& path() const { return filePath; }

private:
    PluginLibrary(void* handle, PluginEntryProc entry, std::string path);

    void* handle;
    PluginEntryProc entry;
    std::string filePath;
};

}  // namespace tbhost
