// A plug-in made of the framework alone, with the bank size of a small
// instrument: what a host sees of GenericEffect's defaults.
#include <new>

#include "generic_effect.h"
#include "plugin_factory.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new (std::nothrow) GenericEffect(audioMaster, 8, 12);
}
