#include "hosted_effect.h"

#include <atomic>
#include <mutex>
#include <thread>

// The entry point of the instrument linked into this library.
extern "C" AEffect* TONEBIRD_VST_CALL VSTPluginMain(audioMasterCallback host);

namespace tblv2 {

namespace {

// The owner whose entry point call is running, and the thread running it: the
// first callbacks come before the effect exists, so they cannot be told apart
// by their AEffect. One entry point call at a time. Plain globals rather than
// a thread_local: a library loaded by dlopen gets its thread-local storage
// from the C library on each thread's first touch (an allocation, on the audio
// thread's first callback), and this library keeps none.
std::mutex constructing;
std::atomic<EffectHost*> constructingHost{nullptr};
std::atomic<std::thread::id> constructingThread{};

constexpr VstIntPtr kHostVersion = 2400;

VstIntPtr TONEBIRD_VST_CALL hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                         VstIntPtr value, void* ptr, float opt) {
    if (opcode == audioMasterVersion) {
        return kHostVersion;  // the same for every owner, asked before there is an effect
    }
    EffectHost* host = nullptr;
    if (effect != nullptr && effect->user != nullptr) {
        host = static_cast<EffectHost*>(effect->user);
    } else if (constructingThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        host = constructingHost.load(std::memory_order_relaxed);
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
    AEffect* made = nullptr;
    {
        std::lock_guard<std::mutex> lock(constructing);
        constructingHost.store(host, std::memory_order_relaxed);
        constructingThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
        made = VSTPluginMain(hostCallback);
        constructingThread.store(std::thread::id(), std::memory_order_relaxed);
        constructingHost.store(nullptr, std::memory_order_relaxed);
    }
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
