// Standard MIDI Files read into memory: the channel messages of every track at
// their tick times, and the tempo and time-signature changes that shape the
// timeline.
//
// Formats 0 and 1 are read; format 2 (independent sequences with no shared
// timeline) is rejected. Both kinds of time division are read: ticks per
// quarter note and SMPTE frames. Running status is honoured, also across meta
// and sysex events, as files in the wild expect. Meta and sysex events are
// skipped except for tempo and time signature. A note-on with velocity 0 is
// kept as it stands: the receiver treats it as a note-off.
//
// A RIFF MIDI file (.rmi, a RIFF form of type RMID) is read from its data
// chunk. A file that ends cleanly before all the tracks its header announces
// plays the tracks there, with a warning, as players play it.
//
// Events after a track's End of Track are skipped with a warning, as other
// readers skip them. A chunk type that is not four letters is an error, and so
// are bytes after the last track that lacks End of Track: both are what a
// track whose length field is too short (0, say) leaves behind.
//
// Everything here runs on the caller's thread; nothing is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tbhost {

// A malformed, truncated or unsupported file. The message names the place
// (track and byte offset) where the fault was found.
class MidiFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One channel message (status 0x80 to 0xEF) with its data bytes.
struct MidiMessage {
    std::uint64_t tick = 0;
    std::uint8_t bytes[3] = {};
    std::uint8_t size = 0;  // 2 for program change and channel pressure, else 3
};

struct TempoChange {
    std::uint64_t tick = 0;
    std::uint32_t microsPerQuarter = 0;
};

struct TimeSignatureChange {
    std::uint64_t tick = 0;
    int numerator = 4;
    int denominator = 4;  // the note value of one beat: 2, 4, 8, ...
};

struct TimeDivision {
    bool smpte = false;
    int ticksPerQuarter = 0;  // when !smpte
    int framesPerSecond = 0;  // when smpte: 24, 25, 29 (30 drop-frame, 29.97 fps) or 30
    int ticksPerFrame = 0;    // when smpte
};

struct MidiTrack {
    std::vector<MidiMessage> messages;  // in file order
    std::uint64_t endTick = 0;          // tick of End of Track, or of the last event
    bool hasEndOfTrack = false;
    std::size_t bytesAfterEnd = 0;  // events after End of Track, skipped
};

struct MidiFile {
    int format = 0;
    TimeDivision division;
    std::vector<MidiTrack> tracks;
    // Gathered from all tracks: in a format 1 file a change in any track
    // applies to the whole file. Sorted by tick; changes at one tick keep
    // track order, then file order.
    std::vector<TempoChange> tempoChanges;
    std::vector<TimeSignatureChange> timeSignatures;
    // What was read past, one line each for the user ("track 2, byte offset
    // 120: 9 bytes after End of Track ignored").
    std::vector<std::string> warnings;
};

// Parses a whole file held in memory. Throws MidiFileError.
MidiFile parseMidiFile(const std::uint8_t* data, std::size_t size);
MidiFile parseMidiFile(const std::vector<std::uint8_t>& bytes);

// Reads and parses a file. Throws MidiFileError, also when it cannot be read.
MidiFile readMidiFile(const std::string& path);

}  // namespace tbhost
