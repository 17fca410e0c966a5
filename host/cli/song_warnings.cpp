/*
 * Builds the warning texts for songs that may not sound as expected: nothing on the chosen
 * channel, no notes at all, or notes still held at the end. It only returns strings; showing them
 * is left to the caller.
 */
#include "song_warnings.h"

#include <array>

#include "list_text.h"

namespace tbhost {

namespace {

constexpr std::size_t kShownItems = 6;

// A note-on with velocity 0 means note-off in MIDI, so it does not count: 0x93 with velocity 64 is
// a note, with velocity 0 it is not.
bool isNoteOn(const std::uint8_t* bytes, std::size_t size) {
    return size == 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] != 0;
}

}  // namespace

std::vector<std::string> selectionWarnings(const MidiFile& midi,
                                           const std::vector<TimedMessage>& messages,
                                           int channel, const std::string& midiPath) {
    std::vector<std::string> warnings;
    const std::string file = "MIDI file '" + midiPath + "'";
    if (channel != 0 && messages.empty()) {
        // The selected messages are empty, so the whole file is searched for channels to suggest.
        // The low four bits of the status byte are the channel from 0, shown to the user from 1:
        // 0x99 is listed as channel 10.
        std::array<bool, 16> used{};
        for (const MidiTrack& track : midi.tracks) {
            for (const MidiMessage& message : track.messages) {
                used[message.bytes[0] & 0x0F] = true;
            }
        }
        std::vector<std::string> numbers;
        for (int c = 0; c < 16; ++c) {
            if (used[static_cast<std::size_t>(c)]) {
                numbers.push_back(std::to_string(c + 1));
            }
        }
        warnings.push_back(
            file + " has nothing on MIDI channel " + std::to_string(channel) +
            (numbers.empty() ? " (nor on any other)"
                             : " (it plays on channel" + std::string(numbers.size() > 1 ? "s " : " ") +
                                   shortList(numbers, 16) + ")") +
            "; the render holds only what the plug-in plays by itself");
        // Returning here keeps the warning about missing notes from repeating the same news.
        return warnings;
    }
    bool anyNote = false;
    for (const TimedMessage& message : messages) {
        anyNote = anyNote || isNoteOn(message.bytes, message.size);
    }
    if (!anyNote) {
        warnings.push_back(file + " has no notes" +
                           (channel != 0 ? " on MIDI channel " + std::to_string(channel) : "") +
                           "; the render holds only what the plug-in plays by itself");
    }
    return warnings;
}

// The count covers all held notes, while shortList gets a limit of six for the keys. An empty list
// still yields a text, so test for that before calling.
std::string heldNotesWarning(const std::vector<HeldNote>& held) {
    std::vector<std::string> keys;
    for (const HeldNote& note : held) {
        keys.push_back("channel " + std::to_string(note.channel + 1) + " key " +
                       std::to_string(note.key));
    }
    return countText(held.size()) + (held.size() == 1 ? " note was" : " notes were") +
           " still held at the end of the song, and released there: " +
           shortList(keys, kShownItems);
}

}  // namespace tbhost
