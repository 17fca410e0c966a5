/*
 * Builds the VstEvents view on demand, its pointers aimed straight into the stored events.
 */
#include "vst_event_list.h"

#include "vst_events.h"

namespace tbhost {

VstEvents* VstEventList::list() {
    return layOutEventList(block, events.size(),
                           [this](std::size_t i) { return reinterpret_cast<VstEvent*>(&events[i]); });
}

}  // namespace tbhost
