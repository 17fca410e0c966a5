// The VstEvents list of one effProcessEvents, in storage of a fixed size made
// once, so that filling it on the audio thread allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "event_list_limit.h"
#include "vst_abi.h"

namespace tblv2 {

class MidiEventBlock {
public:
    // What the instrument takes in one list.
    static constexpr int kCapacity = static_cast<int>(tbevents::kMaxEventsPerList);

    MidiEventBlock();

    // [audio-thread] Empties the list.
    void clear() { count = 0; }
    // [audio-thread] Adds a MIDI message of 1 to 3 bytes at deltaFrames; false
    // (and nothing added) when the list is full or the message is not one.
    bool add(const std::uint8_t* bytes, std::size_t size, VstInt32 deltaFrames);
    int size() const { return count; }
    bool empty() const { return count == 0; }

    // [audio-thread] The list as effProcessEvents takes it; valid until the
    // next add or clear.
    VstEvents* list();

private:
    // Laid out as VstEvents with kCapacity pointers in place of its two.
    struct Header {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[kCapacity];
    };

    Header header{};
    VstMidiEvent records[kCapacity]{};
    int count = 0;
};

}  // namespace tblv2
