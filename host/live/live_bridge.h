// Plays a VST 2 plug-in live: the real-time bridge between a sound server's
// process cycle and the plug-in, and the plug-in's callbacks answered from
// whichever thread makes them. It knows no sound server: its binding (JACK,
// host/jack/) hands it each cycle's MIDI, output buffers and transport.
//
// Threads: the audio thread runs process(); the main thread makes, formats
// and serves the bridge; the plug-in may call back from either. Everything
// process() and the audio-thread answers touch is made before the first cycle.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "event_list_limit.h"
#include "plugin_instance.h"
#include "spsc_queue.h"
#include "transport_time.h"
#include "vst_abi.h"

namespace tbhost {

// One MIDI channel message at a frame of the cycle.
struct LiveMidiEvent {
    std::uint32_t frame = 0;
    std::uint8_t size = 0;
    std::uint8_t bytes[3] = {};
};

// Where the plug-in's MIDI output goes during a cycle.
class MidiSink {
public:
    virtual ~MidiSink() = default;
    // [audio-thread] One message at frame, in the order sent; allocates nothing.
    virtual void send(std::uint32_t frame, const std::uint8_t* bytes, std::size_t size) = 0;
};

// What the plug-in reports of its editor, printed by the main thread.
struct EditReport {
    enum Kind : std::uint8_t { Automate, BeginEdit, EndEdit };
    Kind kind = Automate;
    VstInt32 index = 0;
    float value = 0.0f;
};

class LiveBridge : public CallbackResponder {
public:
    static constexpr int kMaxEventsPerCycle = 1024;
    static constexpr std::size_t kQueueLength = 512;

    // [main-thread] Takes over plugin's callbacks; audioOutputs is the number of
    // output buffers each cycle brings (at most the plug-in's outputs).
    LiveBridge(PluginInstance& plugin, int audioOutputs);
    ~LiveBridge() override;

    LiveBridge(const LiveBridge&) = delete;
    LiveBridge& operator=(const LiveBridge&) = delete;

    // [main-thread] Suspends the plug-in if it runs, gives it the sample rate and
    // block size, makes the storage for cycles up to blockSize frames, resumes
    // it. No cycle may run meanwhile (before activation, or after pause()).
    void start(double sampleRate, int blockSize);
    // [main-thread] Before start: MIDI program changes select the plug-in's
    // programs (effSetProgram, on the audio thread before the cycle's events)
    // in place of reaching it as MIDI; those beyond its programs are dropped.
    void setProgramChanges(bool select) { programChanges = select; }
    // [main-thread] Suspends the plug-in; cycles go silent until start().
    void stop();

    // [any-thread] Cycles stop calling the plug-in; answers once none does.
    void pause();
    // [any-thread] The server's format changed: cycles go silent until the main
    // thread applies it with applyPendingFormat().
    void requestFormat(double sampleRate, int blockSize);
    // [main-thread] Suspends, sets and resumes the plug-in when a format is
    // pending. True when one was applied.
    bool applyPendingFormat();

    // [audio-thread] One cycle: events (at most kMaxEventsPerCycle, frames in
    // order) go to the plug-in at their frames, then it fills outputs[0..
    // audioOutputs) with frames samples; its MIDI output goes to midiOut. No
    // list handed to the plug-in holds more than tbevents::kMaxEventsPerList
    // events: the cycle is then played in pieces, and more events than that
    // on one frame go to the frames after it (to the next cycle's first frame
    // from the cycle's last).
    // Allocates nothing, takes no lock, makes no system call.
    void process(const LiveMidiEvent* events, int count, float* const* outputs, int frames,
                 const TransportState& transport, MidiSink* midiOut);

    // [any-thread] The plug-in's callbacks.
    VstIntPtr respond(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                      float opt) override;

    // [main-thread] Called with each report, on the main thread; set before
    // the first cycle.
    std::function<void(const EditReport&)> onReport;
    // [main-thread] Hands the reports made on the audio thread to onReport.
    void serveReports();
    // [main-thread] Whether the plug-in asked for idle time or a new window
    // size since the last call.
    bool takeIdleRequest();
    bool takeSizeRequest(int* width, int* height);

    // [main-thread] With no cycle running (after pause() or stop()): sends
    // the plug-in a note-off for every key the MIDI input still holds and
    // answers them, channel (0 to 15) and key, in that order.
    std::vector<std::pair<int, int>> releaseHeldNotes();

    // [any-thread] Notes the MIDI input holds down now.
    int notesHeld() const { return heldNotes.load(std::memory_order_relaxed); }
    // [any-thread] Events dropped: MIDI that was not a channel message or did
    // not fit a cycle, and reports or messages a full queue refused.
    long droppedEvents() const { return dropped.load(std::memory_order_relaxed); }
    // [any-thread] Cycles run with the plug-in, and with silence.
    long cyclesPlayed() const { return played.load(std::memory_order_relaxed); }
    double sampleRate() const { return rate.load(std::memory_order_relaxed); }
    int blockSize() const { return block.load(std::memory_order_relaxed); }

private:
    void silence(float* const* outputs, int frames);
    // Runs the plug-in over frames of the outputs from offset on.
    void renderPiece(float* const* outputs, int offset, int frames);
    void sendMidiOut(const VstEvents* events);
    void trackHeldNote(const LiveMidiEvent& event);
    void publishTime(const VstTimeInfo& info);
    VstIntPtr answerTime();
    void report(EditReport::Kind kind, VstInt32 index, float value);
    bool onAudioThread() const;

    PluginInstance& plugin;
    const int ports;
    const bool replacing;

    // Made by start(); the audio thread's own while cycles run.
    int capacity = 0;
    std::vector<float> inputSilence;
    std::vector<float> spareOutputs;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<VstMidiEvent> eventRecords;
    std::vector<unsigned char> eventListStorage;
    VstEvents* eventList = nullptr;
    // Events a cycle could not hand over, for the next; made once.
    std::vector<LiveMidiEvent> carried;
    std::vector<LiveMidiEvent> spill;
    int carriedCount = 0;
    std::array<std::uint8_t, 16 * 128> held{};
    VstTimeInfo audioTime{};
    bool wasRolling = false;
    bool programChanges = false;
    MidiSink* cycleMidiOut = nullptr;
    std::uint32_t cycleFrames = 0;
    std::uint32_t lastMidiOutFrame = 0;

    // The main thread's answer to audioMasterGetTime, from the published values.
    VstTimeInfo mainTime{};

    std::atomic<bool> running{false};
    std::atomic<bool> paused{true};
    std::atomic<bool> inCycle{false};
    std::atomic<bool> formatPending{false};
    std::atomic<double> pendingRate{0.0};
    std::atomic<int> pendingBlock{0};
    // What a plug-in asking before start() is told: a host's usual defaults.
    std::atomic<double> rate{44100.0};
    std::atomic<int> block{512};

    std::atomic<double> publishedPosition{0.0};
    std::atomic<double> publishedPpq{0.0};
    std::atomic<double> publishedBarStart{0.0};
    std::atomic<double> publishedTempo{kDefaultTempo};
    std::atomic<VstInt32> publishedFlags{0};

    std::atomic<int> heldNotes{0};
    std::atomic<long> dropped{0};
    std::atomic<long> played{0};
    std::atomic<bool> idleRequested{false};
    std::atomic<bool> sizeRequested{false};
    std::atomic<int> requestedWidth{0};
    std::atomic<int> requestedHeight{0};

    SpscQueue<EditReport> audioReports{kQueueLength};
    SpscQueue<LiveMidiEvent> mainMidiOut{kQueueLength};
};

}  // namespace tbhost
