#include "timed_sequence.h"

#include <algorithm>
#include <cstring>

namespace tbhost {

std::vector<TimedMessage> timeMessages(const MidiFile& file, const TempoMap& tempoMap) {
    struct Source {
        std::uint64_t tick;
        const MidiMessage* message;
    };
    std::vector<Source> merged;
    for (const MidiTrack& track : file.tracks) {
        for (const MidiMessage& message : track.messages) {
            merged.push_back({message.tick, &message});
        }
    }
    // Tracks were appended in order, so a stable sort keeps track and file order.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const Source& a, const Source& b) { return a.tick < b.tick; });
    std::vector<TimedMessage> timed;
    timed.reserve(merged.size());
    for (const Source& source : merged) {
        TimedMessage message;
        message.frame = tempoMap.frameAt(source.tick);
        std::memcpy(message.bytes, source.message->bytes, sizeof(message.bytes));
        message.size = source.message->size;
        timed.push_back(message);
    }
    return timed;
}

}  // namespace tbhost
