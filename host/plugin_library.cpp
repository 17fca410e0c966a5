/*
 * Opens a plug-in's shared library, finds its entry point and keeps the handle until destruction.
 * Since the destructor may unload the plug-in's code, a PluginLibrary must outlive the instances
 * created from it.
 */
#include "plugin_library.h"

#include <dlfcn.h>

#include <utility>

namespace tbhost {

PluginLibrary::PluginLibrary(void* libraryHandle, PluginEntryProc entryProc, std::string path)
    : handle(libraryHandle), entry(entryProc), filePath(std::move(path)) {}

PluginLibrary::~PluginLibrary() {
    if (handle != nullptr) {
        dlclose(handle);
    }
}

std::unique_ptr<PluginLibrary> PluginLibrary::load(const std::string& path, std::string* error) {
    auto fail = [error](std::string message) -> std::unique_ptr<PluginLibrary> {
        if (error != nullptr) {
            *error = std::move(message);
        }
        return nullptr;
    };
    // A path without a slash would make dlopen search the system's library
    // folders; a plug-in named on the command line is a file, so anchor it.
    std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps
    // this plug-in's symbols from satisfying another library's.
    void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Read once into a variable, because dlerror clears its message when read.
        const char* reason = dlerror();
        return fail("cannot load plug-in library '" + path + "': " +
                    (reason != nullptr ? reason : "unknown error"));
    }
    void* symbol = dlsym(handle, "VSTPluginMain");
    if (symbol == nullptr) {
        symbol = dlsym(handle, "main");
    }
    if (symbol == nullptr) {
        // No PluginLibrary owns the handle yet, so its destructor cannot close it.
        dlclose(handle);
        return fail("'" + path +
                    "' is not a VST 2 plug-in: it exports neither VSTPluginMain nor main");
    }
    auto entry = reinterpret_cast<PluginEntryProc>(symbol);
    return std::unique_ptr<PluginLibrary>(new PluginLibrary(handle, entry, path));
}

}  // namespace tbhost
