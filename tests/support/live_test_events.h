// What the live bridge's tests hand its cycle: MIDI as the client's input
// queue holds it, and a sink that counts what the plug-in sends back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "live_bridge.h"

namespace tbtest {

// A three-byte MIDI message at frame of the cycle.
inline tbhost::LiveMidiEvent liveMidi(std::uint32_t frame, std::uint8_t status,
                                      std::uint8_t data1, std::uint8_t data2) {
    tbhost::LiveMidiEvent event;
    event.frame = frame;
    event.size = 3;
    event.bytes[0] = status;
    event.bytes[1] = data1;
    event.bytes[2] = data2;
    return event;
}

struct CountingSink : tbhost::MidiSink {
    void send(std::uint32_t, const std::uint8_t*, std::size_t) override { ++sent; }
    long sent = 0;
};

}  // namespace tbtest
