/*
 * Plays MIDI through one JACK client and records audio and MIDI through another, both timed
 * against a shared origin on the server's frame clock. After open(), a test calls play(), which
 * hands the sequence to the process callbacks through an atomic state; the feed callback then
 * picks the origin and arms the recorder. The recorder places what arrives by its distance from
 * that origin and publishes its progress, which waitUntilRecorded() polls. The recordings are
 * meant to be read once that wait has succeeded.
 */
#include "jack_test_rig.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace tbtest {

namespace {

// The origin lies this many cycles after the cycle that sees the request.
constexpr int kLeadCycles = 8;
// Slots are allocated before the clients run, so the callback never has to allocate; messages
// beyond this number are dropped.
constexpr std::size_t kMaxReceived = 4096;

// JackUseExactName makes a taken name an error instead of a renamed client, and JackNoStartServer
// keeps a wrong server name from launching a server. JackServerName is what makes JACK read the
// extra server argument.
jack_client_t* openClient(const char* name, const std::string& server, std::string* error) {
    jack_status_t status{};
    jack_client_t* client = jack_client_open(
        name, static_cast<jack_options_t>(JackNoStartServer | JackServerName | JackUseExactName),
        &status, server.c_str());
    if (client == nullptr) {
        *error = std::string("cannot open the JACK client ") + name + " on " + server;
    }
    return client;
}

}  // namespace

JackTestRig::~JackTestRig() {
    // Either pointer is null if open() failed early. Closing the clients here ends their callbacks
    // before the buffers they write to are destroyed.
    for (jack_client_t* client : {feedClient, recordClient}) {
        if (client != nullptr) {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }
}

// The buffers get their final size before activation, because the callbacks write into them from
// JACK's threads. On failure, clients already opened are left for the destructor to close.
bool JackTestRig::open(const std::string& server, std::int64_t recordFrames, std::string* error) {
    audio[0].assign(static_cast<std::size_t>(recordFrames), 0.0f);
    audio[1].assign(static_cast<std::size_t>(recordFrames), 0.0f);
    received.assign(kMaxReceived, TimedMidi{});
    feedClient = openClient("tbtest_feed", server, error);
    if (feedClient == nullptr) {
        return false;
    }
    recordClient = openClient("tbtest_rec", server, error);
    if (recordClient == nullptr) {
        return false;
    }
    midiOut =
        jack_port_register(feedClient, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    audioIn[0] =
        jack_port_register(recordClient, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    audioIn[1] =
        jack_port_register(recordClient, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    midiIn =
        jack_port_register(recordClient, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (midiOut == nullptr || audioIn[0] == nullptr || audioIn[1] == nullptr || midiIn == nullptr) {
        *error = "cannot register the test clients' ports";
        return false;
    }
    // JACK accepts process callbacks only on an inactive client, so they are set before
    // activation.
    jack_set_process_callback(feedClient, feedCycle, this);
    jack_set_process_callback(recordClient, recordCycle, this);
    if (jack_activate(feedClient) != 0 || jack_activate(recordClient) != 0) {
        *error = "cannot activate the test clients";
        return false;
    }
    return true;
}

std::string JackTestRig::feedPort() const { return jack_port_name(midiOut); }

std::vector<std::string> JackTestRig::recordPorts() const {
    return {jack_port_name(audioIn[0]), jack_port_name(audioIn[1])};
}

std::string JackTestRig::echoPort() const { return jack_port_name(midiIn); }

int JackTestRig::bufferSize() const { return static_cast<int>(jack_get_buffer_size(feedClient)); }

// The plain members are filled first: the release store of kArming is what makes them visible to
// the feed callback, which loads the state with acquire.
void JackTestRig::play(const std::vector<TimedMidi>& events) {
    sequence = events;
    nextEvent = 0;
    recordedFrames = 0;
    receivedCount = 0;
    state.store(kArming, std::memory_order_release);
}

// The acquire load pairs with the release store in recordCycle, so samples counted as recorded can
// be read afterwards. A recording of length zero is full at once.
bool JackTestRig::waitUntilRecorded(int milliseconds) const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (recordedFrames.load(std::memory_order_acquire) <
           static_cast<std::int64_t>(audio[0].size())) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<TimedMidi> JackTestRig::receivedMidi() const {
    const std::size_t count =
        std::min(receivedCount.load(std::memory_order_acquire), received.size());
    return std::vector<TimedMidi>(received.begin(), received.begin() + static_cast<long>(count));
}

bool JackTestRig::becomeTimebaseMaster(double beatsPerMinute, int beatsPerBar) {
    // Set before the callback is registered, since timebase() reads both from then on. The 0 below
    // takes over even from an existing master.
    tempo = beatsPerMinute;
    barLength = beatsPerBar;
    return jack_set_timebase_callback(feedClient, 0, timebase, this) == 0;
}

// Turns the frame into beats since frame 0, then splits them. At 48000 Hz, 120 beats a minute and
// 4 beats a bar, frame 132000 is 2.75 s or 5.5 beats: bar 2, beat 2, tick 960, with the bar
// starting at tick 7680.
void JackTestRig::timebase(jack_transport_state_t, jack_nframes_t, jack_position_t* position, int,
                           void* self) {
    const auto* rig = static_cast<JackTestRig*>(self);
    constexpr double kTicksPerBeat = 1920.0;
    const double beats =
        static_cast<double>(position->frame) / position->frame_rate * rig->tempo / 60.0;
    const auto whole = static_cast<std::int64_t>(std::floor(beats));
    position->valid = JackPositionBBT;
    position->beats_per_bar = static_cast<float>(rig->barLength);
    position->beat_type = 4.0f;
    position->ticks_per_beat = kTicksPerBeat;
    position->beats_per_minute = rig->tempo;
    position->bar = static_cast<std::int32_t>(whole / rig->barLength + 1);
    position->beat = static_cast<std::int32_t>(whole % rig->barLength + 1);
    position->tick =
        static_cast<std::int32_t>((beats - static_cast<double>(whole)) * kTicksPerBeat);
    position->bar_start_tick =
        static_cast<double>(position->bar - 1) * rig->barLength * kTicksPerBeat;
}

int JackTestRig::feedCycle(jack_nframes_t frames, void* self) {
    auto* rig = static_cast<JackTestRig*>(self);
    void* buffer = jack_port_get_buffer(rig->midiOut, frames);
    // Done in every cycle, even when idle, because a port buffer may still hold the events of an
    // earlier cycle.
    jack_midi_clear_buffer(buffer);
    const std::int64_t cycleStart = jack_last_frame_time(rig->feedClient);
    if (rig->state.load(std::memory_order_acquire) == kArming) {
        // The origin is stored before the state is released as kArmed, so a recorder that sees
        // kArmed also sees this origin. With 64-frame cycles it lies 512 frames ahead.
        rig->origin.store(cycleStart + kLeadCycles * static_cast<std::int64_t>(frames));
        rig->state.store(kArmed, std::memory_order_release);
    }
    if (rig->state.load(std::memory_order_acquire) != kArmed) {
        return 0;
    }
    const std::int64_t base = rig->origin.load();
    while (rig->nextEvent < rig->sequence.size()) {
        const TimedMidi& event = rig->sequence[rig->nextEvent];
        // The event's offset within this cycle. With the origin at 1512 and 64-frame cycles, an
        // event at frame 100 gives 100 in the cycle at 1512 and waits, then 36 in the cycle at
        // 1576 and is written.
        const std::int64_t at = base + event.frame - cycleStart;
        if (at >= static_cast<std::int64_t>(frames)) {
            break;
        }
        // An event whose time has passed, after a missed cycle for instance, goes out at offset 0;
        // a negative offset would become huge in the unsigned type.
        jack_midi_event_write(buffer, static_cast<jack_nframes_t>(std::max<std::int64_t>(at, 0)),
                              event.bytes, event.size);
        ++rig->nextEvent;
    }
    return 0;
}

int JackTestRig::recordCycle(jack_nframes_t frames, void* self) {
    auto* rig = static_cast<JackTestRig*>(self);
    if (rig->state.load(std::memory_order_acquire) != kArmed) {
        return 0;
    }
    const std::int64_t cycleStart = jack_last_frame_time(rig->recordClient);
    const std::int64_t base = rig->origin.load();
    const auto length = static_cast<std::int64_t>(rig->audio[0].size());
    for (int channel = 0; channel < 2; ++channel) {
        const auto* in =
            static_cast<const float*>(jack_port_get_buffer(rig->audioIn[channel], frames));
        for (jack_nframes_t i = 0; i < frames; ++i) {
            // Samples are placed by clock time rather than appended, so a missed cycle leaves a
            // gap but does not shift what follows. Frames before the origin come out negative and
            // are skipped.
            const std::int64_t at = cycleStart + i - base;
            if (at >= 0 && at < length) {
                rig->audio[channel][static_cast<std::size_t>(at)] = in[i];
            }
        }
    }
    void* midi = jack_port_get_buffer(rig->midiIn, frames);
    const jack_nframes_t count = jack_midi_get_event_count(midi);
    std::size_t stored = rig->receivedCount.load(std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < count && stored < rig->received.size(); ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, midi, i) != 0) {
            continue;
        }
        TimedMidi& copy = rig->received[stored++];
        // Negative for a message that arrives in the lead cycles before the origin, since MIDI,
        // unlike audio, is kept from there too.
        copy.frame = cycleStart + event.time - base;
        // Cut to the three bytes that TimedMidi holds; the rest of a longer message is lost.
        copy.size = static_cast<std::uint8_t>(std::min<std::size_t>(event.size, 3));
        std::memcpy(copy.bytes, event.buffer, copy.size);
    }
    rig->receivedCount.store(stored, std::memory_order_release);
    // Zero or negative during the lead cycles, so the test below leaves the count at 0 until the
    // origin is passed. Storing it after the MIDI count means that a finished wait also covers the
    // messages of the last cycle.
    const std::int64_t done =
        std::min(cycleStart + static_cast<std::int64_t>(frames) - base, length);
    if (done > rig->recordedFrames.load(std::memory_order_relaxed)) {
        rig->recordedFrames.store(done, std::memory_order_release);
    }
    return 0;
}

}  // namespace tbtest
