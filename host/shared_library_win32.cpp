#include <windows.h>

#include "shared_library.h"
#include "system_message_win32.h"

namespace tbhost {

void* openSharedLibrary(const std::string& path, std::string* reason) {
    // The full path anchors a bare file name to the current folder, and lets
    // the system find DLLs the plug-in ships beside itself.
    char fullPath[MAX_PATH];
    DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, fullPath, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        *reason = systemMessage(length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    // No message box for a missing file or a missing dependency: the error
    // goes to the caller.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE module = LoadLibraryExA(fullPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    DWORD error = GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (module == nullptr) {
        *reason = systemMessage(error);
    }
    return reinterpret_cast<void*>(module);
}

void* findSharedLibrarySymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void closeSharedLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace tbhost
