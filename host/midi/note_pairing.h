// How a song's notes are paired up before they are played, as a DAW pairs a
// file's notes: at any one frame, a note-off of a key a channel holds goes
// before that channel's note-on of the same key (some sequencers write "on,
// then off" there, which played as written would release the new note at
// once); and at the song's end every key still held is released.
//
// A key is held from a note-on (velocity above 0) until as many note-offs (or
// note-ons of velocity 0) came; All Notes Off and All Sound Off release all
// keys of their channel.
#pragma once

#include <cstdint>
#include <vector>

#include "timed_sequence.h"

namespace tbhost {

struct HeldNote {
    int channel = 0;  // 0 to 15
    int key = 0;
    int count = 1;    // note-ons not yet ended
};

// Reorders, within each frame, the note-offs of keys held before it to go
// just before the first note-on of the same key and channel at that frame;
// every other message keeps its place and order.
void putNoteOffsFirst(std::vector<TimedMessage>& messages);

// The keys held after the last message, by channel, then key.
std::vector<HeldNote> notesHeldAtEnd(const std::vector<TimedMessage>& messages);

// Appends at frame (not before the last message's) one note-off for each
// note-on a held key has not had ended.
void releaseHeldNotes(std::vector<TimedMessage>& messages, const std::vector<HeldNote>& held,
                      std::int64_t frame);

}  // namespace tbhost
