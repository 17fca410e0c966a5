#include "plugin_library.h"

#include <utility>

#include "shared_library.h"

namespace tbhost {

PluginLibrary::PluginLibrary(void* libraryHandle, PluginEntryProc entryProc, std::string path)
    : handle(libraryHandle), entry(entryProc), filePath(std::move(path)) {}

PluginLibrary::~PluginLibrary() {
    if (handle != nullptr) {
        closeSharedLibrary(handle);
    }
}

std::unique_ptr<PluginLibrary> PluginLibrary::load(const std::string& path, std::string* error) {
    auto fail = [error](std::string message) -> std::unique_ptr<PluginLibrary> {
        if (error != nullptr) {
            *error = std::move(message);
        }
        return nullptr;
    };
    std::string reason;
    void* handle = openSharedLibrary(path, &reason);
    if (handle == nullptr) {
        return fail("cannot load plug-in library '" + path + "': " + reason);
    }
    void* symbol = findSharedLibrarySymbol(handle, "VSTPluginMain");
    if (symbol == nullptr) {
        symbol = findSharedLibrarySymbol(handle, "main");
    }
    if (symbol == nullptr) {
        closeSharedLibrary(handle);
        return fail("'" + path +
                    "' is not a VST 2 plug-in: it exports neither VSTPluginMain nor main");
    }
    auto entry = reinterpret_cast<PluginEntryProc>(symbol);
    return std::unique_ptr<PluginLibrary>(new PluginLibrary(handle, entry, path));
}

}  // namespace tbhost
