#include <dlfcn.h>

#include "shared_library.h"

namespace tbhost {

void* openSharedLibrary(const std::string& path, std::string* reason) {
    // A path without a slash would make dlopen search the system's library
    // folders; a plug-in named on the command line is a file, so anchor it.
    std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        *reason = text != nullptr ? text : "unknown error";
    }
    return handle;
}

void* findSharedLibrarySymbol(void* handle, const char* name) { return dlsym(handle, name); }

void closeSharedLibrary(void* handle) { dlclose(handle); }

}  // namespace tbhost
