#include "block_splitter.h"

#include <algorithm>

#include "vst_events.h"

namespace tbhost {

VstMidiEvent toMidiEvent(const TimedMessage& message, VstInt32 deltaFrames) {
    return midiEvent(message.bytes, message.size, deltaFrames);
}

void BlockSplitter::take(std::int64_t blockStart, VstInt32 frames, VstEventList& events,
                         std::size_t maxEvents) {
    events.clear();
    std::int64_t blockEnd = blockStart + frames;
    while (next < messages.size() && messages[next].frame < blockEnd && events.size() < maxEvents) {
        std::int64_t offset = std::max<std::int64_t>(0, messages[next].frame - blockStart);
        events.add(toMidiEvent(messages[next], static_cast<VstInt32>(offset)));
        ++next;
    }
}

}  // namespace tbhost
