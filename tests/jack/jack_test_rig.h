// Two JACK clients of a test, on its private server: "tbtest_feed" plays a
// known MIDI sequence at exact frames from its MIDI output, "tbtest_rec"
// records two audio inputs and a MIDI input from the same origin frame. The
// feeder runs before the client under test and the recorder after it, so a
// sound made in a cycle is recorded in that cycle.
#pragma once

#include <jack/jack.h>
#include <jack/transport.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tbtest {

// One MIDI message, at a frame counted from the origin.
struct TimedMidi {
    std::int64_t frame = 0;
    std::uint8_t size = 3;
    std::uint8_t bytes[3] = {};
};

inline TimedMidi midiAt(std::int64_t frame, std::uint8_t status, std::uint8_t data1,
                        std::uint8_t data2) {
    TimedMidi event;
    event.frame = frame;
    event.bytes[0] = status;
    event.bytes[1] = data1;
    event.bytes[2] = data2;
    return event;
}

class JackTestRig {
public:
    JackTestRig() = default;
    ~JackTestRig();

    JackTestRig(const JackTestRig&) = delete;
    JackTestRig& operator=(const JackTestRig&) = delete;

    // Opens and activates both clients on server, with room for recordFrames
    // frames. False with *error on failure.
    bool open(const std::string& server, std::int64_t recordFrames, std::string* error);

    std::string feedPort() const;                  // the MIDI output to play from
    std::vector<std::string> recordPorts() const;  // the two audio inputs
    std::string echoPort() const;                  // the MIDI input

    // Plays events (in frame order) from an origin a few cycles ahead, and
    // records from that origin.
    void play(const std::vector<TimedMidi>& events);
    // Waits up to milliseconds until the recording is full.
    bool waitUntilRecorded(int milliseconds) const;

    const std::vector<float>& recorded(int channel) const { return audio[channel]; }
    // The MIDI that reached the MIDI input, frames counted from the origin.
    std::vector<TimedMidi> receivedMidi() const;
    int bufferSize() const;
    jack_client_t* feeder() const { return feedClient; }
    // Makes the feeder the server's timebase master: bars of beatsPerBar
    // quarter notes at beatsPerMinute from frame 0. False when refused.
    bool becomeTimebaseMaster(double beatsPerMinute, int beatsPerBar);

private:
    static int feedCycle(jack_nframes_t frames, void* self);
    static int recordCycle(jack_nframes_t frames, void* self);
    static void timebase(jack_transport_state_t state, jack_nframes_t frames,
                         jack_position_t* position, int newPosition, void* self);

    jack_client_t* feedClient = nullptr;
    jack_client_t* recordClient = nullptr;
    jack_port_t* midiOut = nullptr;
    jack_port_t* audioIn[2] = {};
    jack_port_t* midiIn = nullptr;

    std::vector<TimedMidi> sequence;
    std::size_t nextEvent = 0;
    std::vector<float> audio[2];
    std::vector<TimedMidi> received;
    std::atomic<std::size_t> receivedCount{0};

    enum : int { kIdle, kArming, kArmed };
    std::atomic<int> state{kIdle};
    std::atomic<std::int64_t> origin{0};
    std::atomic<std::int64_t> recordedFrames{0};
    double tempo = 120.0;
    int barLength = 4;
};

}  // namespace tbtest
