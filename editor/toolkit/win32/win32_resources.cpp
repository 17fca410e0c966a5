// findResource over the module's PE resources (compiled by windres from the
// resource script into the module that DllMain named).
#include <windows.h>

#include "module_state.h"
#include "platform_resources.h"

ResourceBytes findResource(const char* type, int id) {
    if (type == nullptr || id <= 0 || id > 0xFFFF) {
        return {};
    }
    // A program without a DllMain of its own (a test) has no module handle
    // stored: null looks in the program's own resources.
    HMODULE module = static_cast<HMODULE>(moduleHandle);
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (info == nullptr) {
        return {};
    }
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        return {};
    }
    return {static_cast<const unsigned char*>(data), static_cast<std::size_t>(SizeofResource(module, info))};
}
