// The JACK binding of the live bridge: a client of a running JACK server (or
// PipeWire's JACK layer) with one MIDI input, one MIDI output and an audio
// output per plug-in output played, whose process cycle runs the bridge.
//
// Threads: the main thread opens, connects, activates and closes it; JACK's
// threads run its cycles and notifications.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "live_bridge.h"

namespace tbhost {

class JackLiveClient {
public:
    // [main-thread] Connects to the running server as name, cut to the longest
    // name JACK takes (never starts a server). Null, with a message for the user
    // in *error naming the server, when there is none or it refuses, in JACK's words.
    static std::unique_ptr<JackLiveClient> open(const std::string& name, std::string* error);
    // [main-thread] Deactivates and closes the client.
    ~JackLiveClient();

    JackLiveClient(const JackLiveClient&) = delete;
    JackLiveClient& operator=(const JackLiveClient&) = delete;

    // The name the server gave the client (it may add a number).
    const std::string& name() const { return clientName; }
    double sampleRate() const;
    int bufferSize() const;

    // [main-thread] Registers midi_in, midi_out and the audio outputs out_1,
    // out_2 ..., each with its pin's label (as far as an alias may carry it) as
    // an alias. False with *error on failure.
    bool registerPorts(const std::vector<std::string>& audioNames, std::string* error);
    // The full names ("client:port") of the audio outputs and MIDI ports.
    std::vector<std::string> audioPortNames() const;
    std::string midiInputName() const;
    std::string midiOutputName() const;

    // [main-thread] Starts cycles through bridge, which must outlive them.
    bool activate(LiveBridge& bridge, std::string* error);
    // [main-thread] Stops the cycles.
    void deactivate();

    // [main-thread] Whether each of midiSources is a MIDI output port of the
    // server; else false with *error naming the MIDI ports there are.
    bool checkMidiSources(const std::vector<std::string>& midiSources, std::string* error) const;
    // [main-thread] Connects the MIDI input to each of midiSources (all physical
    // MIDI capture ports when empty) and the audio outputs to audioTargets (the
    // first two physical playback ports when empty). Answers a warning for each
    // connection that failed.
    std::vector<std::string> connect(const std::vector<std::string>& midiSources,
                                     const std::vector<std::string>& audioTargets);

    // [any-thread] Whether the server has gone away, and what it said.
    bool serverGone() const { return gone.load(std::memory_order_acquire); }
    std::string shutdownReason() const;
    // [any-thread] Xruns the server reported; its DSP load in percent; MIDI
    // input dropped because it was no channel message or too much for a cycle.
    long xruns() const { return xrunCount.load(std::memory_order_relaxed); }
    float dspLoad() const;
    long droppedInput() const { return droppedMidi.load(std::memory_order_relaxed); }

private:
    struct Ports;
    class OutputSink;

    friend struct JackCallbacks;

    explicit JackLiveClient(void* client);
    // [audio-thread]
    void runCycle(std::uint32_t frames);

    void* client;  // jack_client_t
    std::string clientName;
    std::unique_ptr<Ports> ports;
    LiveBridge* bridge = nullptr;
    bool active = false;

    std::atomic<bool> gone{false};
    char reasonText[256] = {};
    std::atomic<long> xrunCount{0};
    std::atomic<long> droppedMidi{0};
};

}  // namespace tbhost
