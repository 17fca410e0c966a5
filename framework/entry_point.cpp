// The library's exported entry point and, on Windows, its DllMain.
#include "construction_lock.h"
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
    // One construction at a time: the flag belongs to this construction, and
    // neither an instance that failed earlier nor one failing meanwhile on
    // another thread may condemn it.
    ConstructionLock lock;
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
// program's own main, so the alias is given its symbol name directly. (On
// Windows the library's .def file exports the same alias.)
extern "C" TONEBIRD_EXPORT AEffect* TONEBIRD_VST_CALL mainEntryAlias(audioMasterCallback host)
    __asm__("main") __attribute__((alias("VSTPluginMain")));
#endif
