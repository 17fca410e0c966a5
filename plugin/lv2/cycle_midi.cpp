/*
 * Queues MIDI in one vector with a read index; handed-over messages stay in front, counting
 * towards the capacity, until beginCycle erases them.
 */
#include "cycle_midi.h"

#include <algorithm>
#include <cstring>

namespace tblv2 {

void CycleMidi::beginCycle() {
    messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(next));
    next = 0;
    for (Message& message : messages) {
        message.frame = 0;
    }
}

bool CycleMidi::add(std::int64_t frame, const std::uint8_t* bytes, std::size_t size) {
    if (messages.size() == kCapacity || size == 0 || size > 3) {
        return false;
    }
    Message message{frame, static_cast<std::uint8_t>(size), {}};
    std::memcpy(message.bytes, bytes, size);
    // The capacity check keeps this within the reserved storage, so nothing is allocated.
    messages.push_back(message);
    return true;
}

}  // namespace tblv2
