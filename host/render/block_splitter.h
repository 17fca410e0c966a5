// Hands a frame-sorted message list to a plug-in block by block: each message
// goes with the block that holds its frame, at deltaFrames = its frame within
// that block.
//
// Used from the thread that renders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "event_list_limit.h"
#include "timed_sequence.h"
#include "vst_event_list.h"

namespace tbhost {

class BlockSplitter {
public:
    // Keeps a reference: the list must outlive the splitter.
    explicit BlockSplitter(const std::vector<TimedMessage>& messages) : messages(messages) {}

    // Replaces the contents of events with the messages not yet handed out
    // whose frame lies before blockStart + frames, in list order. Blocks are
    // asked for in order; a message from before blockStart (none, when they
    // are) goes at deltaFrames 0.
    // At most maxEvents are handed out; the rest wait for the next block.
    void take(std::int64_t blockStart, VstInt32 frames, VstEventList& events,
              std::size_t maxEvents = SIZE_MAX);

    // The end of a block from blockStart that would run to blockEnd, so that
    // the messages it takes fit one list of capacity (see endOfEventList).
    std::int64_t endOfList(std::int64_t blockStart, std::int64_t blockEnd,
                           std::size_t capacity) const {
        return tbevents::endOfEventList(blockStart, blockEnd, messages.size() - next, capacity,
                                        [this](std::size_t i) { return messages[next + i].frame; });
    }

    bool finished() const { return next == messages.size(); }
    // Whether a message not yet handed out lies before frame: one that did
    // not fit the lists of its own frame.
    bool behind(std::int64_t frame) const {
        return next < messages.size() && messages[next].frame < frame;
    }
    // The first frame after frame that a message not yet handed out starts
    // on; INT64_MAX when none.
    std::int64_t nextFrameAfter(std::int64_t frame) const {
        std::size_t i = next;
        while (i < messages.size() && messages[i].frame <= frame) {
            ++i;
        }
        return i < messages.size() ? messages[i].frame : INT64_MAX;
    }

private:
    const std::vector<TimedMessage>& messages;
    std::size_t next = 0;
};

// The event record a host fills for one MIDI message.
VstMidiEvent toMidiEvent(const TimedMessage& message, VstInt32 deltaFrames);

}  // namespace tbhost
