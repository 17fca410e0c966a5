// The library's exported entry point and, on Windows, its DllMain.
#include "module_state.h"
#include "plugin_factory.h"
#include "vst_abi.h"

#if defined(_WIN32)
#define TONEBIRD_EXPORT __declspec(dllexport)
#else
#define TONEBIRD_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TONEBIRD_EXPORT AEffect* TONEBIRD_VST_CALL VSTPluginMain(audioMasterCallback host);

extern "C" AEffect* TONEBIRD_VST_CALL VSTPluginMain(audioMasterCallback host) {
    if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
        return nullptr;
    }
    // The flag belongs to this construction: an instance that failed earlier
    // must not condemn the next one.
    outOfMemory = false;
    AudioEffect* effect = nullptr;
    try {
        effect = createEffectInstance(host);
    } catch (...) {
        // No exception may cross into the host.
        effect = nullptr;
    }
    if (effect == nullptr) {
        return nullptr;
    }
    if (outOfMemory) {
        delete effect;
        outOfMemory = false;
        return nullptr;
    }
    return effect->getAeffect();
}

#if !defined(_WIN32)
// Older hosts call the entry point "main". C++ reserves that name for the
// program's own main, so the alias is given its symbol name directly.
extern "C" TONEBIRD_EXPORT AEffect* TONEBIRD_VST_CALL mainEntryAlias(audioMasterCallback host)
    __asm__("main") __attribute__((alias("VSTPluginMain")));
#endif
