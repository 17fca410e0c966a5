// What render tells the user about the song it was given: a selection that
// selects nothing, a file without notes, notes still held at its end.
#pragma once

#include <string>
#include <vector>

#include "midi_file.h"
#include "note_pairing.h"
#include "timed_sequence.h"

namespace tbhost {

// Warnings for a song whose messages (after --channel, 0 for all) hold
// nothing to play: none at all on the channel chosen, or no note-on.
std::vector<std::string> selectionWarnings(const MidiFile& midi,
                                           const std::vector<TimedMessage>& messages,
                                           int channel, const std::string& midiPath);

// "3 notes were still held at the end of the song; released there: channel 1
// key 60, ..." (the first few).
std::string heldNotesWarning(const std::vector<HeldNote>& held);

}  // namespace tbhost
