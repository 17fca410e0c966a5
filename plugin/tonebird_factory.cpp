// The instrument that the library's entry point builds.
#include <new>

#include "plugin_factory.h"
#include "tonebird.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new (std::nothrow) Tonebird(audioMaster);
}
