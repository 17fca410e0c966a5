// The channel messages of a MIDI file merged into one list in playing order,
// each at the sample frame where it sounds.
#pragma once

#include <cstdint>
#include <vector>

#include "midi_file.h"
#include "tempo_map.h"

namespace tbhost {

struct TimedMessage {
    std::int64_t frame = 0;
    std::uint8_t bytes[3] = {};
    std::uint8_t size = 0;
};

struct MessageFilter {
    int channel = 0;  // 1 to 16 keeps that channel's messages only; 0 keeps all
};

// Merges all tracks by tick. Messages at one tick keep track order, then file
// order, so a note-off written before a note-on of the same note stays first.
// The list is allocated once, at its final size. Throws MidiFileError when a
// tick lies beyond what a frame can count.
std::vector<TimedMessage> timeMessages(const MidiFile& file, const TempoMap& tempoMap,
                                       const MessageFilter& filter = {});

// The frame of the latest End of Track (or of the last event of a track
// without one): where the song ends, even after its last message.
std::int64_t songEndFrame(const MidiFile& file, const TempoMap& tempoMap);

}  // namespace tbhost
