// A plug-in library whose entry point crashes (TONEBIRD_MISBEHAVE_CRASH) or
// never returns (TONEBIRD_MISBEHAVE_HANG), for a host that must survive
// loading it.
#include <unistd.h>

#include <cstdlib>

#include "vst_abi.h"

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
#if defined(TONEBIRD_MISBEHAVE_CRASH)
    std::abort();
#else
    for (;;) {
        pause();
    }
#endif
}
