#include "hosted_effect.h"

// The entry point of the instrument linked into this library.
extern "C" AEffect* TONEBIRD_VST_CALL VSTPluginMain(audioMasterCallback host);

namespace tblv2 {

namespace {

// The owner whose entry point call is running: the first callbacks come before
// the effect exists, so they cannot be told apart by their AEffect.
thread_local EffectHost* constructingHost = nullptr;

constexpr VstIntPtr kHostVersion = 2400;

VstIntPtr TONEBIRD_VST_CALL hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                         VstIntPtr value, void* ptr, float opt) {
    if (opcode == audioMasterVersion) {
        return kHostVersion;  // the same for every owner, asked before there is an effect
    }
    EffectHost* host = constructingHost;
    if (effect != nullptr && effect->user != nullptr) {
        host = static_cast<EffectHost*>(effect->user);
    }
    return host != nullptr ? host->answer(opcode, index, value, ptr, opt) : 0;
}

}  // namespace

HostedEffect::~HostedEffect() {
    if (aeffect != nullptr) {
        dispatch(effClose);
        aeffect = nullptr;
    }
}

bool HostedEffect::create(EffectHost* host) {
    EffectHost* previous = constructingHost;
    constructingHost = host;
    AEffect* made = VSTPluginMain(hostCallback);
    constructingHost = previous;
    if (made == nullptr || made->magic != kEffectMagic) {
        return false;
    }
    made->user = host;
    aeffect = made;
    dispatch(effOpen);
    return true;
}

VstIntPtr HostedEffect::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt) const {
    return aeffect->dispatcher(aeffect, opcode, index, value, ptr, opt);
}

float HostedEffect::getParameter(VstInt32 index) const {
    return aeffect->getParameter(aeffect, index);
}

void HostedEffect::setParameter(VstInt32 index, float value) const {
    aeffect->setParameter(aeffect, index, value);
}

}  // namespace tblv2
