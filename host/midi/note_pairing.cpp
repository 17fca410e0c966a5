/*
 * Counts the note-ons still open on each channel and key, and uses those counts to reorder a
 * message list and to close what is left at its end. One counter table with a single update rule
 * serves both the reordering, which replays each finished frame into it, and the search for keys
 * left sounding. Messages must arrive sorted by frame, since a frame's group is found by comparing
 * neighbours and the last message is taken as the latest. The result of notesHeldAtEnd is what
 * releaseHeldNotes expects.
 */
#include "note_pairing.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tbhost {

namespace {

constexpr int kChannels = 16;
constexpr int kKeys = 128;
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kAllSoundOff = 120;
constexpr std::uint8_t kAllNotesOff = 123;

// The mask drops the message kind and leaves 0 to 15, so status 0x93 gives channel 3 and the
// result always fits a row of HeldKeys.
int channelOf(const TimedMessage& message) { return message.bytes[0] & 0x0F; }
int keyOf(const TimedMessage& message) { return message.bytes[1] & 0x7F; }

bool isNoteOn(const TimedMessage& message) {
    return message.size == 3 && (message.bytes[0] & 0xF0) == kNoteOn && message.bytes[2] != 0;
}

// Velocity 0 is excluded by isNoteOn and accepted here, so no message counts as both.
bool isNoteOff(const TimedMessage& message) {
    const std::uint8_t kind = message.bytes[0] & 0xF0;
    return message.size == 3 &&
           (kind == kNoteOff || (kind == kNoteOn && message.bytes[2] == 0));
}

bool releasesChannel(const TimedMessage& message) {
    return message.size == 3 && (message.bytes[0] & 0xF0) == kControlChange &&
           (message.bytes[1] == kAllNotesOff || message.bytes[1] == kAllSoundOff);
}

// Note-ons not yet ended, per channel and key.
class HeldKeys {
public:
    // Channels lie one after another with 128 counters each: channel 2, key 60 is at 2 * 128 + 60
    // = 316. The index is not checked, so both arguments must be in range.
    int& at(int channel, int key) { return counts[static_cast<std::size_t>(channel * kKeys + key)]; }
    void play(const TimedMessage& message) {
        if (isNoteOn(message)) {
            ++at(channelOf(message), keyOf(message));
        } else if (isNoteOff(message)) {
            int& held = at(channelOf(message), keyOf(message));
            // A stray note-off must not take the count to -1, or the next note-on would only bring
            // it back to 0 and look released.
            held = std::max(0, held - 1);
        } else if (releasesChannel(message)) {
            std::fill_n(counts.begin() + channelOf(message) * kKeys, kKeys, 0);
        }
    }

private:
    std::array<int, kChannels * kKeys> counts{};
};

}  // namespace

void putNoteOffsFirst(std::vector<TimedMessage>& messages) {
    HeldKeys held;
    std::vector<TimedMessage> group;
    std::vector<bool> moved;
    for (std::size_t start = 0; start < messages.size();) {
        std::size_t end = start;
        while (end < messages.size() && messages[end].frame == messages[start].frame) {
            ++end;
        }
        // Keys held before this frame, less the note-offs already moved.
        HeldKeys waiting = held;
        // Each message of the frame enters group exactly once: a note-off pulled forward is marked
        // in moved and passed over at its own turn. So group ends up as long as the frame and can
        // be copied back in place.
        group.clear();
        moved.assign(end - start, false);
        for (std::size_t i = start; i < end; ++i) {
            if (moved[i - start]) {
                continue;
            }
            const TimedMessage& message = messages[i];
            if (isNoteOn(message)) {
                int& ending = waiting.at(channelOf(message), keyOf(message));
                for (std::size_t j = i + 1; j < end && ending > 0; ++j) {
                    const TimedMessage& later = messages[j];
                    if (!moved[j - start] && isNoteOff(later) &&
                        channelOf(later) == channelOf(message) && keyOf(later) == keyOf(message)) {
                        group.push_back(later);
                        moved[j - start] = true;
                        --ending;
                        break;
                    }
                }
            }
            group.push_back(message);
        }
        std::copy(group.begin(), group.end(), messages.begin() + static_cast<std::ptrdiff_t>(start));
        // Replayed in the new order, because the count depends on it: from 0, on then off leaves
        // 0, but off then on leaves 1.
        for (const TimedMessage& message : group) {
            held.play(message);
        }
        start = end;
    }
}

std::vector<HeldNote> notesHeldAtEnd(const std::vector<TimedMessage>& messages) {
    HeldKeys held;
    for (const TimedMessage& message : messages) {
        held.play(message);
    }
    std::vector<HeldNote> notes;
    for (int channel = 0; channel < kChannels; ++channel) {
        for (int key = 0; key < kKeys; ++key) {
            if (held.at(channel, key) > 0) {
                notes.push_back({channel, key, held.at(channel, key)});
            }
        }
    }
    return notes;
}

void releaseHeldNotes(std::vector<TimedMessage>& messages, const std::vector<HeldNote>& held,
                      std::int64_t frame) {
    if (!messages.empty()) {
        // Keeps the list sorted: asked for frame 100 when the last message is at 250, the releases
        // go at 250.
        frame = std::max(frame, messages.back().frame);
    }
    for (const HeldNote& note : held) {
        // A key struck twice without a release has count 2 and needs two note-offs, as each lowers
        // the count by one.
        for (int i = 0; i < note.count; ++i) {
            TimedMessage off;
            off.frame = frame;
            off.bytes[0] = static_cast<std::uint8_t>(kNoteOff | note.channel);
            off.bytes[1] = static_cast<std::uint8_t>(note.key);
            off.bytes[2] = 0;
            off.size = 3;
            messages.push_back(off);
        }
    }
}

}  // namespace tbhost
