// The instrument the LV2 plug-in's entry point builds: the same class as the
// VST 2 library's, without an editor (the LV2 UI runs its own instance).
#include <new>

#include "plugin_factory.h"
#include "tonebird.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new (std::nothrow) Tonebird(audioMaster);
}
