// The instrument that the library's entry point builds, with its editor.
#include <new>

#include "plugin_factory.h"
#include "tonebird.h"
#include "tonebird_editor_factory.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new (std::nothrow) Tonebird(audioMaster, createTonebirdEditor);
}
