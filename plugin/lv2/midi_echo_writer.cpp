/*
 * Writes the effect's outgoing MIDI into one LV2 sequence per cycle. begin opens the sequence,
 * write may follow several times as blocks render, and end closes it. The flag open links them:
 * without a usable buffer it stays false, and the other calls do nothing. lastWritten carries over
 * from one write to the next, so time stamps never run backwards within a cycle.
 */
#include "midi_echo_writer.h"

#include <lv2/midi/midi.h>

#include <algorithm>

namespace tblv2 {

namespace {

// The length of a MIDI message by its status byte, as the wire carries it.
std::uint32_t midiLength(unsigned char status) {
    // The low four bits hold the channel and are masked off: 0xC5 becomes 0xC0 and gives 2 bytes,
    // while 0x93 becomes 0x90 and gives 3.
    const unsigned kind = status & 0xF0u;
    return kind == 0xC0u || kind == 0xD0u ? 2 : 3;
}

}  // namespace

MidiEchoWriter::MidiEchoWriter(LV2_URID_Map* map)
    : midiEvent(map->map(map->handle, LV2_MIDI__MidiEvent)) {
    lv2_atom_forge_init(&forge, map);
}

void MidiEchoWriter::begin(LV2_Atom_Sequence* buffer, std::uint32_t cycleFrames) {
    open = false;
    lastWritten = 0;
    lastFrame = cycleFrames > 0 ? static_cast<std::int64_t>(cycleFrames) - 1 : 0;
    if (buffer == nullptr) {
        return;
    }
    // On entry the atom's size field holds the buffer's capacity. It is read before the sequence
    // head is written, which overwrites that field.
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(buffer), buffer->atom.size);
    open = lv2_atom_forge_sequence_head(&forge, &frame, 0) != 0;
}

void MidiEchoWriter::write(const VstEvents* events, std::uint32_t blockOffset) {
    if (!open || events == nullptr) {
        return;
    }
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = events->events[i];
        if (event == nullptr || event->type != kVstMidiType) {
            continue;
        }
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const std::uint32_t size = midiLength(static_cast<unsigned char>(midi->midiData[0]));
        // Time stamp, atom header and the padded message: all or nothing, so a
        // full buffer never holds half an event.
        const std::uint32_t needed = static_cast<std::uint32_t>(
            sizeof(std::int64_t) + sizeof(LV2_Atom) + lv2_atom_pad_size(size));
        // A message of 3 bytes needs 8 for the time, 8 for the header and 8 with padding, 24 in
        // all.
        if (forge.size - forge.offset < needed) {
            return;
        }
        const std::int64_t at = static_cast<std::int64_t>(blockOffset) +
                                std::max<VstInt32>(midi->deltaFrames, 0);
        // With lastFrame 255 and lastWritten 100, a frame of 50 becomes 100 and one of 300 becomes
        // 255.
        lastWritten = std::clamp<std::int64_t>(at, lastWritten, std::max(lastFrame, lastWritten));
        lv2_atom_forge_frame_time(&forge, lastWritten);
        lv2_atom_forge_atom(&forge, size, midiEvent);
        lv2_atom_forge_write(&forge, midi->midiData, size);
    }
}

void MidiEchoWriter::end() {
    if (open) {
        lv2_atom_forge_pop(&forge, &frame);
        // Events sent after this are dropped until the next begin.
        open = false;
    }
}

}  // namespace tblv2
