/*
 * Fills MIDI event records for the host interface; the three-byte form goes through the counted
 * one, so both set the same fields.
 */
#include "vst_events.h"

namespace tbhost {

namespace {

constexpr std::size_t kMidiBytes = 3;

}  // namespace

VstMidiEvent midiEvent(const unsigned char* bytes, std::size_t count, VstInt32 deltaFrames) {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = deltaFrames;
    // Bytes past the third are dropped; with fewer, the zeroed record leaves the rest 0.
    for (std::size_t i = 0; i < count && i < kMidiBytes; ++i) {
        event.midiData[i] = static_cast<char>(bytes[i]);
    }
    return event;
}

VstMidiEvent midiEvent(unsigned char status, unsigned char data1, unsigned char data2,
                       VstInt32 deltaFrames) {
    const unsigned char bytes[kMidiBytes] = {status, data1, data2};
    return midiEvent(bytes, kMidiBytes, deltaFrames);
}

}  // namespace tbhost
