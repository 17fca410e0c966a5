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

// Merges all tracks by tick. Messages at one tick keep track order, then file
// order, so a note-off written before a note-on of the same note stays first.
std::vector<TimedMessage> timeMessages(const MidiFile& file, const TempoMap& tempoMap);

}  // namespace tbhost
