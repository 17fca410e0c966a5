// What the live bridge's tests set up: a plug-in with a bridge in front of it,
// as tonebird-host play holds them; MIDI as the client's input queue holds it;
// a sink that counts what the plug-in sends back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "live_bridge.h"
#include "loaded_plugin.h"

namespace tbtest {

// A three-byte MIDI message at frame of the cycle.
inline tbhost::LiveMidiEvent liveMidi(std::uint32_t frame, std::uint8_t status, std::uint8_t data1,
                                      std::uint8_t data2) {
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

// The plug-in loaded with a quiet host and opened, and a bridge of outputs
// outputs in front of it that counts the edit reports it serves. Stays where
// it was made (the bridge's report handler points at it).
class LivePlugin {
public:
    LivePlugin() = default;
    LivePlugin(const LivePlugin&) = delete;
    LivePlugin& operator=(const LivePlugin&) = delete;

    // Call under ASSERT_NO_FATAL_FAILURE.
    void open(const char* path, int outputs) {
        ASSERT_NO_FATAL_FAILURE(loadPlugin(path, quietHost(), &library, &plugin));
        plugin->open();
        bridge = std::make_unique<tbhost::LiveBridge>(*plugin, outputs);
        bridge->onReport = [this](const tbhost::EditReport&) { ++reports; };
    }

    std::unique_ptr<tbhost::PluginLibrary> library;
    std::unique_ptr<tbhost::PluginInstance> plugin;
    std::unique_ptr<tbhost::LiveBridge> bridge;  // goes before the plug-in
    long reports = 0;
};

}  // namespace tbtest
