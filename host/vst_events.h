// The host interface's event records as a host fills them: a MIDI event, and
// the VstEvents list that effProcessEvents takes. The one builder of both for
// the host library, the render and the tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "vst_abi.h"

namespace tbhost {

// [any-thread] A MIDI event of count bytes (at most three are kept), starting
// deltaFrames into the block.
VstMidiEvent midiEvent(const unsigned char* bytes, std::size_t count, VstInt32 deltaFrames = 0);
// [any-thread] A three-byte MIDI event.
VstMidiEvent midiEvent(unsigned char status, unsigned char data1, unsigned char data2,
                       VstInt32 deltaFrames = 0);

// [any-thread] Lays out in block a VstEvents list of count events, the i-th
// being eventAt(i). VstEvents declares two pointers; a longer list runs past
// them into the block, which grows when it is too small and is reused as it is
// otherwise (no allocation once it was large enough). The list is valid while
// block is untouched.
template <typename EventAt>
VstEvents* layOutEventList(std::vector<unsigned char>& block, std::size_t count, EventAt eventAt) {
    constexpr std::size_t kDeclaredSlots = 2;
    const std::size_t slots = std::max(count, kDeclaredSlots);
    const std::size_t bytes = sizeof(VstEvents) + (slots - kDeclaredSlots) * sizeof(VstEvent*);
    if (block.size() < bytes) {
        block.resize(bytes);
    }
    auto* list = reinterpret_cast<VstEvents*>(block.data());
    list->numEvents = static_cast<VstInt32>(count);
    list->reserved = 0;
    VstEvent** pointers = eventEntries(list);  // past the declared two, into the block
    for (std::size_t i = 0; i < count; ++i) {
        pointers[i] = eventAt(i);
    }
    return list;
}

}  // namespace tbhost
