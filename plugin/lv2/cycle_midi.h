// The MIDI of one run() in frame order, kept in storage of a fixed size made
// once: what earlier cycles could not hand over first (at the cycle's first
// frame), then the cycle's own events. The instrument is handed them in lists
// that never exceed what it takes in one block; what is left at a cycle's end
// waits for the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tblv2 {

class CycleMidi {
public:
    // Events one cycle keeps at most, left over ones included; more are dropped.
    static constexpr std::size_t kCapacity = 4096;

    struct Message {
        std::int64_t frame;
        std::uint8_t size;
        std::uint8_t bytes[3];
    };

    CycleMidi() { messages.reserve(kCapacity); }

    // [audio-thread] Drops what was handed over; what was left moves to frame 0.
    void beginCycle();
    // [audio-thread] Appends a message of 1 to 3 bytes at frame (at or after
    // the frame of the last); false when full or not such a message.
    bool add(std::int64_t frame, const std::uint8_t* bytes, std::size_t size);

    // [audio-thread] Messages not yet handed over, and the i-th of them.
    std::size_t pending() const { return messages.size() - next; }
    const Message& at(std::size_t i) const { return messages[next + i]; }
    // [audio-thread] Hands over the first pending message.
    void pop() { ++next; }

private:
    std::vector<Message> messages;
    std::size_t next = 0;
};

}  // namespace tblv2
