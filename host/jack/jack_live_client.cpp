/*
 * Runs the live bridge from JACK's process cycle: each cycle copies the MIDI input into plain
 * events, gathers the audio buffers and the transport, and hands them to LiveBridge::process with
 * a sink that writes to the MIDI output. The order is open, registerPorts, activate, connect,
 * since cycles use the ports and storage that registration makes, and JACK links only ports of an
 * active client. Notifications come on JACK's threads and just leave a format request with the
 * bridge, a count or a flag.
 */
#include "jack_live_client.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tbhost {

namespace {

constexpr std::size_t kMaxPortNameLength = 60;
// Channel messages have a status from 0x80 up to, but not including, 0xF0; runCycle lets only
// these through.
constexpr std::uint8_t kFirstChannelStatus = 0x80;
constexpr std::uint8_t kFirstSystemStatus = 0xF0;
constexpr std::size_t kDefaultPlaybackPorts = 2;

jack_client_t* jackOf(void* client) { return static_cast<jack_client_t*>(client); }

// libjack's own messages say what the messages of play say better, or
// nothing a player can act on ("Cannot read socket" when the server goes).
void quietJack(const char*) {}

// A pin label fit to be a port's alias: no ':' (it parts client from port),
// no control characters, no spaces at its ends. Empty when nothing is left.
std::string aliasFor(const std::string& label) {
    // Unwanted characters become spaces rather than vanish, so words stay apart: " Out:L " gives
    // "Out L".
    std::string alias;
    for (char c : label) {
        alias += static_cast<unsigned char>(c) < 32 || c == ':' ? ' ' : c;
    }
    // For a label of spaces alone the search finds nothing and npos + 1 wraps to 0, so the whole
    // text is erased.
    alias.erase(alias.find_last_not_of(' ') + 1);
    alias.erase(0, alias.find_first_not_of(' '));
    return alias.substr(0, kMaxPortNameLength);
}

// JACK's words for each bit of a refusal, in the order of its status bits.
std::string statusText(jack_status_t status) {
    // A status may have several bits set, and their texts are joined: JackServerFailed with
    // JackShmFailure gives "no server could be reached; no access to shared memory". A status with
    // none of these bits, such as JackFailure alone, gives "it failed".
    struct Bit {
        int bit;
        const char* text;
    };
    static const Bit kBits[] = {
        {JackInvalidOption, "the operation is not valid"},
        {JackNameNotUnique, "the client name is taken"},
        {JackServerFailed, "no server could be reached"},
        {JackServerError, "communication error with the server"},
        {JackNoSuchClient, "no such client"},
        {JackLoadFailure, "the internal client could not be loaded"},
        {JackInitFailure, "the internal client could not be started"},
        {JackShmFailure, "no access to shared memory"},
        {JackVersionError, "the server speaks another protocol version"},
        {JackBackendError, "the server's backend failed"},
        {JackClientZombie, "the client was taken for a zombie"},
    };
    std::string text;
    for (const Bit& bit : kBits) {
        if ((status & bit.bit) != 0) {
            text += (text.empty() ? "" : "; ") + std::string(bit.text);
        }
    }
    return text.empty() ? "it failed" : text;
}

// Copies the names of the ports that match type and have all the given flags. JACK answers null
// when there are none, and otherwise an array that the caller must free with jack_free, so the
// names are copied out first.
std::vector<std::string> portList(jack_client_t* client, const char* type, unsigned long flags) {
    std::vector<std::string> names;
    const char** found = jack_get_ports(client, nullptr, type, flags);
    if (found == nullptr) {
        return names;
    }
    for (const char** name = found; *name != nullptr; ++name) {
        names.emplace_back(*name);
    }
    jack_free(found);
    return names;
}

}  // namespace

// Defined here so that the header needs no JACK types. registerPorts fills it before activation;
// after that runCycle reads the ports and rewrites buffers and events every cycle without
// allocating.
struct JackLiveClient::Ports {
    jack_port_t* midiIn = nullptr;
    jack_port_t* midiOut = nullptr;
    // In registration order: entry 0 is out_1, and also the first buffer the bridge is given.
    std::vector<jack_port_t*> audio;
    // The cycle's storage, made before activation.
    std::vector<float*> buffers;
    std::vector<LiveMidiEvent> events;
};

// Made anew in each cycle, because a port buffer from JACK is valid only for the cycle it was
// asked for. JACK takes events only in order of time, so send relies on frames that never go back.
class JackLiveClient::OutputSink : public MidiSink {
public:
    explicit OutputSink(void* portBuffer) : buffer(portBuffer) {}
    void send(std::uint32_t frame, const std::uint8_t* bytes, std::size_t size) override {
        // A full buffer drops the message: JACK keeps no more for this cycle.
        jack_midi_event_write(buffer, frame, bytes, size);
    }

private:
    void* buffer;
};

// Functions with the signatures JACK's C interface wants, made a friend so that they reach the
// private members. self is the client that activate registered.
struct JackCallbacks {
    static int process(jack_nframes_t frames, void* self) {
        static_cast<JackLiveClient*>(self)->runCycle(frames);
        return 0;
    }
    // JACK reports only the value that changed, so this and sampleRate each ask the server for the
    // other one. The plug-in is not touched here: the request waits until applyPendingFormat takes
    // it up.
    static int bufferSize(jack_nframes_t frames, void* self) {
        auto* client = static_cast<JackLiveClient*>(self);
        client->bridge->requestFormat(client->sampleRate(), static_cast<int>(frames));
        return 0;
    }
    static int sampleRate(jack_nframes_t rate, void* self) {
        auto* client = static_cast<JackLiveClient*>(self);
        client->bridge->requestFormat(static_cast<double>(rate), client->bufferSize());
        return 0;
    }
    static int xrun(void* self) {
        static_cast<JackLiveClient*>(self)->xrunCount.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    static void shutdown(jack_status_t, const char* reason, void* self) {
        auto* client = static_cast<JackLiveClient*>(self);
        // The text goes in before the flag is released, so whoever sees serverGone() true also
        // sees the reason. Copying one byte less than the array holds leaves its last zero in
        // place, which ends even a reason that was cut.
        if (reason != nullptr) {
            std::strncpy(client->reasonText, reason, sizeof(client->reasonText) - 1);
        }
        client->gone.store(true, std::memory_order_release);
    }
};

// The name is asked back from the server, because it may differ from the one requested. The alias
// prefix and the filter in checkMidiSources depend on the real one.
JackLiveClient::JackLiveClient(void* jackClient)
    : client(jackClient),
      clientName(jack_get_client_name(jackOf(jackClient))),
      ports(std::make_unique<Ports>()) {}

std::size_t longestClientName() {
    // The size counts the terminating NUL, and jack2 keeps one byte more for
    // itself: of a size of 65 it takes names of up to 63 characters.
    const int size = jack_client_name_size();
    // A size of 2 or less would leave no characters, or wrap around as an unsigned number; 1 is
    // the least answered.
    return size > 2 ? static_cast<std::size_t>(size - 2) : 1;
}

std::unique_ptr<JackLiveClient> JackLiveClient::open(const std::string& name, std::string* error) {
    // Set before the client is opened, since a failed opening is itself something libjack would
    // print about.
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    const std::string shortName = name.substr(0, longestClientName());
    // Used only to name the server in messages. libjack reads the same variable itself, and an
    // empty value counts as unset here.
    const char* chosen = std::getenv("JACK_DEFAULT_SERVER");
    const std::string server = chosen != nullptr && *chosen != '\0' ? chosen : "default";
    jack_status_t status{};
    jack_client_t* client = jack_client_open(shortName.c_str(), JackNoStartServer, &status);
    if (client == nullptr) {
        if ((status & JackServerFailed) != 0) {
            *error = "cannot connect to a JACK server: none is running (server '" + server +
                     "'). Start one (for instance 'jackd -d alsa', or with qjackctl), or run "
                     "under PipeWire's JACK layer with 'pw-jack tonebird-host play ...'";
        } else {
            char code[16];
            // "0x", at most eight digits and the final NUL take 11 bytes, so the code always fits.
            std::snprintf(code, sizeof(code), "0x%x", static_cast<unsigned>(status));
            *error = "the JACK server '" + server + "' refused the client '" + shortName +
                     "': " + statusText(status) + " (status " + code + ")";
        }
        return nullptr;
    }
    return std::unique_ptr<JackLiveClient>(new JackLiveClient(client));
}

// Cycles are stopped first, as they use ports and bridge. The client is closed even when the
// server has gone, which frees libjack's side of it.
JackLiveClient::~JackLiveClient() {
    deactivate();
    jack_client_close(jackOf(client));
}

double JackLiveClient::sampleRate() const {
    return static_cast<double>(jack_get_sample_rate(jackOf(client)));
}

int JackLiveClient::bufferSize() const {
    return static_cast<int>(jack_get_buffer_size(jackOf(client)));
}

// Must succeed before activate: runCycle uses both MIDI ports and the storage sized at the end
// without checking them. After a failure the ports registered so far stay until the client is
// closed.
bool JackLiveClient::registerPorts(const std::vector<std::string>& audioNames, std::string* error) {
    jack_client_t* jack = jackOf(client);
    ports->midiIn = jack_port_register(jack, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    ports->midiOut =
        jack_port_register(jack, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (ports->midiIn == nullptr || ports->midiOut == nullptr) {
        *error = "cannot register the MIDI ports with the JACK server";
        return false;
    }
    // Plain names that scripts can type (out_1, out_2); the pins' labels,
    // which may hold spaces and repeat the plug-in's name, are aliases.
    for (std::size_t i = 0; i < audioNames.size(); ++i) {
        const std::string portName = "out_" + std::to_string(i + 1);
        jack_port_t* port = jack_port_register(jack, portName.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                               JackPortIsOutput | JackPortIsTerminal, 0);
        if (port == nullptr) {
            *error = "cannot register the audio port '" + portName + "' with the JACK server";
            return false;
        }
        const std::string alias = aliasFor(audioNames[i]);
        // The result is ignored on purpose: an alias is a convenience, and the port works under
        // its plain name without it.
        if (!alias.empty()) {
            jack_port_set_alias(port, (clientName + ":" + alias).c_str());
        }
        ports->audio.push_back(port);
    }
    // Sized here once, so that a cycle never allocates. The number of events is the most the
    // bridge takes in one cycle.
    ports->buffers.assign(ports->audio.size(), nullptr);
    ports->events.assign(LiveBridge::kMaxEventsPerCycle, LiveMidiEvent{});
    return true;
}

std::vector<std::string> JackLiveClient::audioPortNames() const {
    std::vector<std::string> names;
    for (jack_port_t* port : ports->audio) {
        names.emplace_back(jack_port_name(port));
    }
    return names;
}

std::string JackLiveClient::midiInputName() const { return jack_port_name(ports->midiIn); }

std::string JackLiveClient::midiOutputName() const { return jack_port_name(ports->midiOut); }

// The bridge and all callbacks are set before jack_activate, because JACK may call them before
// that function returns, and it takes no new callbacks once a client is active.
bool JackLiveClient::activate(LiveBridge& liveBridge, std::string* error) {
    jack_client_t* jack = jackOf(client);
    bridge = &liveBridge;
    jack_set_process_callback(jack, JackCallbacks::process, this);
    jack_set_buffer_size_callback(jack, JackCallbacks::bufferSize, this);
    jack_set_sample_rate_callback(jack, JackCallbacks::sampleRate, this);
    jack_set_xrun_callback(jack, JackCallbacks::xrun, this);
    jack_on_info_shutdown(jack, JackCallbacks::shutdown, this);
    if (jack_activate(jack) != 0) {
        *error = "the JACK server did not activate the client";
        return false;
    }
    active = true;
    return true;
}

// May be called again, as the destructor does after an explicit call: active is then false and
// nothing happens. With the server gone there are no cycles left to stop, so only the flag is
// cleared.
void JackLiveClient::deactivate() {
    if (active && !serverGone()) {
        jack_deactivate(jackOf(client));
    }
    active = false;
}

// Stops at the first source that does not fit, so *error is about that one alone. A port that
// exists but is an input or carries audio gets other words than a name the server does not know.
bool JackLiveClient::checkMidiSources(const std::vector<std::string>& midiSources,
                                      std::string* error) const {
    jack_client_t* jack = jackOf(client);
    for (const std::string& source : midiSources) {
        jack_port_t* port = jack_port_by_name(jack, source.c_str());
        const bool fits = port != nullptr && (jack_port_flags(port) & JackPortIsOutput) != 0 &&
                          std::strcmp(jack_port_type(port), JACK_DEFAULT_MIDI_TYPE) == 0;
        if (fits) {
            continue;
        }
        std::string list;
        for (const std::string& name : portList(jack, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput)) {
            // The client's own output is left out of the list. The colon is part of the
            // comparison, so for a client "host" the port "host:midi_out" is hidden while
            // "host2:midi_out" is still offered.
            if (name.compare(0, clientName.size() + 1, clientName + ":") != 0) {
                list += (list.empty() ? "" : ", ") + name;
            }
        }
        *error = (port == nullptr ? "no JACK port '" : "'") + source +
                 (port == nullptr ? "'" : "' is no MIDI output port") +
                 " (the MIDI ports to take from: " + (list.empty() ? "none" : list) + ")";
        return false;
    }
    return true;
}

std::vector<std::string> JackLiveClient::connect(const std::vector<std::string>& midiSources,
                                                 const std::vector<std::string>& audioTargets) {
    jack_client_t* jack = jackOf(client);
    std::vector<std::string> warnings;
    auto link = [&](const std::string& from, const std::string& to) {
        const int result = jack_connect(jack, from.c_str(), to.c_str());
        // EEXIST means the two ports are already connected, which is what was wanted, so it gives
        // no warning.
        if (result != 0 && result != EEXIST) {
            warnings.push_back("cannot connect " + from + " to " + to);
        }
    };
    std::vector<std::string> sources = midiSources;
    if (sources.empty()) {
        sources = portList(jack, JACK_DEFAULT_MIDI_TYPE, JackPortIsPhysical | JackPortIsOutput);
    }
    const std::string midiIn = midiInputName();
    for (const std::string& source : sources) {
        link(source, midiIn);
    }
    std::vector<std::string> targets = audioTargets;
    if (targets.empty()) {
        targets = portList(jack, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
        // Only the default choice is cut to two; targets the user named are all kept.
        if (targets.size() > kDefaultPlaybackPorts) {
            targets.resize(kDefaultPlaybackPorts);
        }
    }
    const std::vector<std::string> outputs = audioPortNames();
    if (outputs.empty() || targets.empty()) {
        return warnings;
    }
    // Output i goes to target i; a mono output goes to every target, and
    // several outputs share a single target.
    const std::size_t links = std::max(outputs.size(), targets.size());
    // Indexes wrap around on the shorter side. One output and two targets give out_1 to both;
    // three outputs and two targets give 1 to 1, 2 to 2 and 3 to 1. Both lists are known not to be
    // empty here, or the remainders would divide by zero.
    for (std::size_t i = 0; i < links; ++i) {
        link(outputs[i % outputs.size()], targets[i % targets.size()]);
    }
    return warnings;
}

// Empty until the flag is seen; reading the flag first is what makes the text written by JACK's
// thread visible here.
std::string JackLiveClient::shutdownReason() const {
    if (!serverGone()) {
        return "";
    }
    return reasonText;
}

float JackLiveClient::dspLoad() const { return jack_cpu_load(jackOf(client)); }

// Runs within the cycle's deadline, so it only fills storage made by registerPorts and takes no
// locks. Port buffers are asked for again each time, as JACK may move them between cycles.
void JackLiveClient::runCycle(std::uint32_t frames) {
    jack_client_t* jack = jackOf(client);
    void* midiIn = jack_port_get_buffer(ports->midiIn, frames);
    const std::uint32_t available = jack_midi_get_event_count(midiIn);
    int count = 0;
    for (std::uint32_t i = 0; i < available; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, midiIn, i) != 0) {
            continue;
        }
        const bool channelMessage = event.size >= 1 && event.size <= 3 &&
                                    event.buffer[0] >= kFirstChannelStatus &&
                                    event.buffer[0] < kFirstSystemStatus;
        // A timing clock (0xF8) or a SysEx message is counted as dropped here, and so is every
        // channel message after the storage is full. An event JACK could not read is skipped above
        // without being counted.
        if (!channelMessage || count == static_cast<int>(ports->events.size())) {
            droppedMidi.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        LiveMidiEvent& out = ports->events[count++];
        out.frame = event.time;
        out.size = static_cast<std::uint8_t>(event.size);
        // Clears the bytes a short message does not fill, so that a two-byte program change has 0
        // as its third byte and not a leftover from an earlier cycle.
        std::memset(out.bytes, 0, sizeof(out.bytes));
        std::memcpy(out.bytes, event.buffer, event.size);
    }
    void* midiOut = jack_port_get_buffer(ports->midiOut, frames);
    // JACK requires the output buffer to be cleared in every cycle before writing, even when
    // nothing is sent; otherwise old events could go out again.
    jack_midi_clear_buffer(midiOut);
    OutputSink sink(midiOut);
    for (std::size_t i = 0; i < ports->audio.size(); ++i) {
        ports->buffers[i] = static_cast<float*>(jack_port_get_buffer(ports->audio[i], frames));
    }

    jack_position_t position;
    const jack_transport_state_t state = jack_transport_query(jack, &position);
    TransportState transport;
    transport.rolling = state == JackTransportRolling;
    transport.frame = position.frame;
    transport.sampleRate = position.frame_rate;
    // JACK fills the bar and beat fields only when this bit is set. Without it they hold nothing
    // meaningful, so the transport keeps its defaults.
    if ((position.valid & JackPositionBBT) != 0) {
        transport.hasBarBeat = true;
        transport.bar = position.bar;
        transport.beat = position.beat;
        transport.tick = position.tick;
        transport.ticksPerBeat = position.ticks_per_beat;
        transport.beatsPerBar = position.beats_per_bar;
        transport.beatType = position.beat_type;
        transport.beatsPerMinute = position.beats_per_minute;
    }
    bridge->process(ports->events.data(), count, ports->buffers.data(), static_cast<int>(frames),
                    transport, &sink);
}

}  // namespace tbhost
