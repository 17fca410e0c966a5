// The instrument's own AEffect inside an LV2 library: made through the
// library's VST 2 entry point with a callback of the adapter's, which hands
// every request of the plug-in to the owner's answer.
//
// Threads: create and destroy on the host's instantiation thread; answer runs
// on whichever thread the plug-in calls back from (the audio thread for MIDI
// output, the GUI thread for the editor's automation).
#pragma once

#include "vst_abi.h"

namespace tblv2 {

class EffectHost {
public:
    virtual ~EffectHost() = default;
    // The plug-in's callback, answered as a host would (MIDI, rates, edits);
    // the version question is answered for every owner alike.
    virtual VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                             float opt) = 0;
};

class HostedEffect {
public:
    HostedEffect() = default;
    // Closes the effect (effClose) if it is still there.
    ~HostedEffect();

    HostedEffect(const HostedEffect&) = delete;
    HostedEffect& operator=(const HostedEffect&) = delete;

    // Calls the entry point with the adapter's callback and opens the effect;
    // false when the entry point gives none.
    bool create(EffectHost* host);

    AEffect* effect() const { return aeffect; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f) const;
    float getParameter(VstInt32 index) const;
    void setParameter(VstInt32 index, float value) const;

private:
    AEffect* aeffect = nullptr;
};

}  // namespace tblv2
