/*
 * Merges the tracks of a file into one list stamped with frames, and finds the frame where the
 * song ends. A first pass counts the messages that pass the filter; a second takes them from a
 * heap holding one head per unfinished track and has the TempoMap convert each tick. Both passes
 * must apply the same test, or the reserved size would not match.
 */
#include "timed_sequence.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>

namespace tbhost {

namespace {

// The status byte's low four bits hold channels 0 to 15, the filter 1 to 16: filter 10 keeps 0x99.
bool passes(const MidiMessage& message, const MessageFilter& filter) {
    return filter.channel == 0 || (message.bytes[0] & 0x0F) == filter.channel - 1;
}

}  // namespace

std::vector<TimedMessage> timeMessages(const MidiFile& file, const TempoMap& tempoMap,
                                       const MessageFilter& filter) {
    std::size_t count = 0;
    for (const MidiTrack& track : file.tracks) {
        count += static_cast<std::size_t>(std::count_if(
            track.messages.begin(), track.messages.end(),
            [&filter](const MidiMessage& message) { return passes(message, filter); }));
    }
    std::vector<TimedMessage> timed;
    timed.reserve(count);
    // Merged straight from the tracks, which are each in tick order: the head
    // with the earliest tick goes next, the earlier track first at one tick.
    using Head = std::pair<std::uint64_t, std::size_t>;  // tick, track
    // std::greater puts the smallest pair on top, where the default order would put the largest.
    std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
    // Index of each track's first message not yet taken; the track's head in the heap carries that
    // message's tick.
    std::vector<std::size_t> next(file.tracks.size(), 0);
    for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        if (!file.tracks[t].messages.empty()) {
            heads.push({file.tracks[t].messages.front().tick, t});
        }
    }
    while (!heads.empty()) {
        std::size_t t = heads.top().second;
        heads.pop();
        const std::vector<MidiMessage>& messages = file.tracks[t].messages;
        std::uint64_t tick = messages[next[t]].tick;
        // The run of this track's messages at this tick stays together.
        while (next[t] < messages.size() && messages[next[t]].tick == tick) {
            // The index moves on before the filter test, so a rejected message is consumed too and
            // the loop ends.
            const MidiMessage& source = messages[next[t]++];
            if (!passes(source, filter)) {
                continue;
            }
            TimedMessage message;
            message.frame = tempoMap.frameAt(source.tick);
            std::memcpy(message.bytes, source.bytes, sizeof(message.bytes));
            message.size = source.size;
            timed.push_back(message);
        }
        if (next[t] < messages.size()) {
            heads.push({messages[next[t]].tick, t});
        }
    }
    return timed;
}

// Looks at all tracks, whatever filter the messages went through. A file without tracks ends at
// frame 0.
std::int64_t songEndFrame(const MidiFile& file, const TempoMap& tempoMap) {
    std::uint64_t endTick = 0;
    for (const MidiTrack& track : file.tracks) {
        endTick = std::max(endTick, track.endTick);
    }
    return tempoMap.frameAt(endTick);
}

}  // namespace tbhost
