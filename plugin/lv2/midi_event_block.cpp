/*
 * Keeps MIDI records in fixed storage and presents them as a VstEvents list, whose pointers are
 * set once at construction, so that adding an event touches only its record and the count.
 */
#include "midi_event_block.h"

#include <cstring>

namespace tblv2 {

MidiEventBlock::MidiEventBlock() {
    for (int i = 0; i < kCapacity; ++i) {
        header.events[i] = reinterpret_cast<VstEvent*>(&records[i]);
    }
}

bool MidiEventBlock::add(const std::uint8_t* bytes, std::size_t size, VstInt32 deltaFrames) {
    if (count == kCapacity || size == 0 || size > 3) {
        return false;
    }
    VstMidiEvent& event = records[count];
    // Wipes what an earlier block left in this slot, including data bytes that a shorter message
    // would not overwrite.
    std::memset(&event, 0, sizeof(event));
    event.type = kVstMidiType;
    event.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent));
    event.deltaFrames = deltaFrames;
    std::memcpy(event.midiData, bytes, size);
    ++count;
    return true;
}

VstEvents* MidiEventBlock::list() {
    header.numEvents = count;
    header.reserved = 0;
    static_assert(offsetof(Header, events) == offsetof(VstEvents, events), "same header layout");
    return reinterpret_cast<VstEvents*>(&header);
}

}  // namespace tblv2
