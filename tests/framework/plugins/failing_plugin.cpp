// A plug-in whose constructor cannot allocate a part of itself.
#include <new>

#include "generic_effect.h"
#include "module_state.h"
#include "plugin_factory.h"

namespace {

class FailingEffect : public GenericEffect {
public:
    explicit FailingEffect(audioMasterCallback audioMaster) : GenericEffect(audioMaster, 1, 1) {
        outOfMemory = true;
    }
};

}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new (std::nothrow) FailingEffect(audioMaster);
}
