#include <windows.h>

#include "shared_library.h"

namespace tbhost {

namespace {

// The system's text for an error code, on one line.
std::string systemMessage(DWORD code) {
    char* text = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : "";
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    // Some texts name their subject as an insert, which is not filled in here.
    for (std::string::size_type at; (at = message.find("%1")) != std::string::npos;) {
        message.replace(at, 2, "the file");
    }
    if (message.empty()) {
        message = "error " + std::to_string(code);
    }
    return message;
}

}  // namespace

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
