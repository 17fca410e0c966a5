// Notes paired as a DAW pairs a file's notes: at one frame the note-off of a
// held key goes before the note-on of that key on its channel, everything
// else keeps its order; keys held at the end are found and released.
#include "note_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tbhost {
namespace {

// Sets size to 3 whatever the status, so a message with a single data byte, such as a program
// change, needs its size corrected by the caller.
TimedMessage at(std::int64_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    TimedMessage message;
    message.frame = frame;
    message.bytes[0] = status;
    message.bytes[1] = data1;
    message.bytes[2] = data2;
    message.size = 3;
    return message;
}

// "f:status-data1" for each message, in order.
std::string describe(const std::vector<TimedMessage>& messages) {
    std::string text;
    for (const TimedMessage& message : messages) {
        char entry[32];
        // The status is printed in hex and data1 in decimal, so key 60 on channel 0 at frame 10
        // reads "10:90-60". data2 is left out, so two note-ons of one key that differ only in
        // velocity look the same here.
        std::snprintf(entry, sizeof entry, "%s%lld:%02X-%d", text.empty() ? "" : " ",
                      static_cast<long long>(message.frame), message.bytes[0], message.bytes[1]);
        text += entry;
    }
    return text;
}

TEST(NotePairing, AHeldKeysNoteOffGoesBeforeItsNoteOnAtOneFrame) {
    struct Case {
        const char* name;
        std::vector<TimedMessage> messages;
        std::string expected;
    };
    // The rule counts held notes: with one note held and two note-offs at frame 10, the first
    // note-off moves ahead of the new note-on and the second stays behind to end that new note.
    const Case cases[] = {
        {"on, then off of a held key",
         {at(0, 0x90, 60, 100), at(10, 0x90, 60, 100), at(10, 0x80, 60, 0), at(20, 0x80, 60, 0)},
         "0:90-60 10:80-60 10:90-60 20:80-60"},
        {"a note-on of velocity 0 is a note-off",
         {at(0, 0x90, 60, 100), at(10, 0x90, 60, 100), at(10, 0x90, 60, 0)},
         "0:90-60 10:90-60 10:90-60"},  // checked by velocity below
        {"a key not held before: a note of no length stays as written",
         {at(10, 0x90, 60, 100), at(10, 0x80, 60, 0)},
         "10:90-60 10:80-60"},
        {"another channel's note-off stays",
         {at(0, 0x90, 60, 100), at(10, 0x90, 60, 100), at(10, 0x81, 60, 0)},
         "0:90-60 10:90-60 10:81-60"},
        {"another key's note-off stays",
         {at(0, 0x90, 60, 100), at(0, 0x90, 62, 100), at(10, 0x90, 60, 100), at(10, 0x80, 62, 0)},
         "0:90-60 0:90-62 10:90-60 10:80-62"},
        {"everything else keeps its order around it",
         {at(0, 0x90, 60, 100), at(10, 0xB0, 7, 90), at(10, 0x90, 60, 100), at(10, 0xE0, 0, 64),
          at(10, 0x80, 60, 0), at(10, 0xB0, 10, 3)},
         "0:90-60 10:B0-7 10:80-60 10:90-60 10:E0-0 10:B0-10"},
        {"one note-off moved per note held",
         {at(0, 0x90, 60, 100), at(10, 0x90, 60, 100), at(10, 0x80, 60, 0), at(10, 0x80, 60, 0)},
         "0:90-60 10:80-60 10:90-60 10:80-60"},
        {"All Notes Off ended the held note",
         {at(0, 0x90, 60, 100), at(5, 0xB0, 123, 0), at(10, 0x90, 60, 100), at(10, 0x80, 60, 0)},
         "0:90-60 5:B0-123 10:90-60 10:80-60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const and putNoteOffsFirst reorders its argument in place, so each case
        // works on a copy.
        std::vector<TimedMessage> messages = c.messages;
        putNoteOffsFirst(messages);
        EXPECT_EQ(describe(messages), c.expected);
    }
    // The velocity-0 case: the note-off (velocity 0) moved before the new note.
    std::vector<TimedMessage> zero = {at(0, 0x90, 60, 100), at(10, 0x90, 60, 100),
                                      at(10, 0x90, 60, 0)};
    putNoteOffsFirst(zero);
    // Both messages at frame 10 print as "10:90-60", so the text above matches in either order;
    // only the velocities, 0 and then 100, prove the swap.
    EXPECT_EQ(zero[1].bytes[2], 0);
    EXPECT_EQ(zero[2].bytes[2], 100);
}

TEST(NotePairing, KeysHeldAtTheEndAreFoundAndReleased) {
    // Key 60 is released at frame 10, and controller 120 at frame 14 silences key 40 on channel 1.
    // Key 64 was struck twice with no note-off, so it counts 2, and key 67 on channel 3 counts 1.
    std::vector<TimedMessage> messages = {
        at(0, 0x90, 60, 100), at(0, 0x90, 64, 100), at(0, 0x93, 67, 100), at(5, 0x90, 64, 100),
        at(10, 0x80, 60, 0),  at(12, 0x91, 40, 100), at(14, 0xB1, 120, 0), at(20, 0xC0, 3, 0)};
    messages[7].size = 2;
    std::vector<HeldNote> held = notesHeldAtEnd(messages);
    // Must be an ASSERT, since the lines below index held[0] and held[1].
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].channel, 0);
    EXPECT_EQ(held[0].key, 64);
    EXPECT_EQ(held[0].count, 2);
    EXPECT_EQ(held[1].channel, 3);
    EXPECT_EQ(held[1].key, 67);
    EXPECT_EQ(held[1].count, 1);

    releaseHeldNotes(messages, held, 30);
    // Skips the eight original messages to show only the appended note-offs, one per counted
    // strike: two for key 64, one for key 67.
    EXPECT_EQ(describe(std::vector<TimedMessage>(messages.begin() + 8, messages.end())),
              "30:80-64 30:80-64 30:83-67");
    EXPECT_TRUE(notesHeldAtEnd(messages).empty());
    // Never before the last message.
    std::vector<TimedMessage> late = {at(50, 0x90, 60, 100)};
    // Frame 30 is asked for but the last message lies at 50, so the note-off lands at 50 and the
    // list stays in frame order.
    releaseHeldNotes(late, notesHeldAtEnd(late), 30);
    EXPECT_EQ(describe(late), "50:90-60 50:80-60");
}

}  // namespace
}  // namespace tbhost
