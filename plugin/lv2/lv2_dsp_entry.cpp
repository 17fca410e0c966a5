// The DSP library's LV2 descriptor: C entry points over Lv2Instrument.
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstring>
#include <new>

#include "lv2_bundle_layout.h"
#include "lv2_instrument.h"

namespace {

using tblv2::Lv2Instrument;

Lv2Instrument* instrumentOf(LV2_Handle handle) { return static_cast<Lv2Instrument*>(handle); }

// The handle given to the host is the raw instrument, which the host then owns until it calls
// cleanup. When create yields null, release yields null too, and LV2 takes a null handle as a
// failed instantiation.
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const* features) {
    try {
        return Lv2Instrument::create(sampleRate, features).release();
    } catch (...) {
        return nullptr;  // no exception may reach the host
    }
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    instrumentOf(handle)->connectPort(port, data);
}

void activate(LV2_Handle handle) { instrumentOf(handle)->activate(); }

void run(LV2_Handle handle, uint32_t frames) { instrumentOf(handle)->run(frames); }

void deactivate(LV2_Handle handle) { instrumentOf(handle)->deactivate(); }

// Ends the ownership that instantiate gave away. The destructor closes the effect, so no other
// entry point may be called with this handle afterwards.
void cleanup(LV2_Handle handle) { delete instrumentOf(handle); }

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store,
                      LV2_State_Handle state, uint32_t, const LV2_Feature* const*) {
    return instrumentOf(handle)->save(store, state);
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle state, uint32_t, const LV2_Feature* const*) {
    return instrumentOf(handle)->restore(retrieve, state);
}

// Filled by position, so save must stay first, as LV2_State_Interface declares it.
const LV2_State_Interface kStateInterface = {save, restore};

// Hosts ask by URI for what the descriptor has no field for. Null means the extension is not
// offered.
const void* extensionData(const char* uri) {
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &kStateInterface : nullptr;
}

const LV2_Descriptor kDescriptor = {
    tblv2::kPluginUri, instantiate, connectPort, activate, run, deactivate, cleanup,
    extensionData,
};

}  // namespace

// A host counts index up from 0 until it gets null, so index 1 ends the list after one plug-in.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
