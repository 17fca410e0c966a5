#include "vst_event_list.h"

#include <algorithm>

namespace tbhost {

namespace {

constexpr std::size_t kDeclaredEventSlots = 2;  // VstEvents declares two pointers

}  // namespace

VstEvents* VstEventList::list() {
    std::size_t slots = std::max(events.size(), kDeclaredEventSlots);
    std::size_t bytes = sizeof(VstEvents) + (slots - kDeclaredEventSlots) * sizeof(VstEvent*);
    if (block.size() < bytes) {
        block.resize(bytes);
    }
    auto* header = reinterpret_cast<VstEvents*>(block.data());
    header->numEvents = static_cast<VstInt32>(events.size());
    header->reserved = 0;
    VstEvent** pointers = header->events;  // runs past the declared two, into the block
    for (std::size_t i = 0; i < events.size(); ++i) {
        pointers[i] = reinterpret_cast<VstEvent*>(&events[i]);
    }
    return header;
}

}  // namespace tbhost
