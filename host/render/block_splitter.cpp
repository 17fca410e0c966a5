/*
 * Cuts a sorted message list at block ends; next marks the first message not yet handed out, so
 * each call goes on where the last one stopped.
 */
#include "block_splitter.h"

#include <algorithm>

namespace tbhost {

VstMidiEvent toMidiEvent(const TimedMessage& message, VstInt32 deltaFrames) {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = deltaFrames;
    for (std::uint8_t i = 0; i < message.size; ++i) {
        event.midiData[i] = static_cast<char>(message.bytes[i]);
    }
    return event;
}

void BlockSplitter::take(std::int64_t blockStart, VstInt32 frames, VstEventList& events,
                         std::size_t maxEvents) {
    events.clear();
    std::int64_t blockEnd = blockStart + frames;
    while (next < messages.size() && messages[next].frame < blockEnd && events.size() < maxEvents) {
        // In a block starting at 1,024, a message at 1,100 gets 76; one held back from 1,000 gets
        // 0.
        std::int64_t offset = std::max<std::int64_t>(0, messages[next].frame - blockStart);
        events.add(toMidiEvent(messages[next], static_cast<VstInt32>(offset)));
        ++next;
    }
}

}  // namespace tbhost
