/*
 * Plays live MIDI through a VST 2 plug-in cycle by cycle and answers the plug-in's callbacks.
 * process splits a cycle into pieces, each with at most one event list and one render call, and
 * respond tells by cycleOwner whether a callback comes from inside that cycle. A format change is
 * a handshake: requestFormat silences the cycles, then applyPendingFormat waits for a running one
 * and restarts the plug-in. What crosses threads goes through atomics and queues: edit reports out
 * of a cycle, and MIDI the plug-in sends elsewhere into the next one.
 */
#include "live_bridge.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "vst_events.h"

namespace tbhost {

namespace {

// The bridge whose cycle this thread is running, if any: callbacks made from
// inside process() are the audio thread's.
thread_local const LiveBridge* cycleOwner = nullptr;

constexpr VstIntPtr kHostVstVersion = 2400;
// audioMasterTempoAt is answered as a whole number, in ten-thousandths of a beat per minute.
constexpr double kTempoAnswerScale = 10000.0;
constexpr VstIntPtr kProcessLevelUser = 1;
constexpr VstIntPtr kProcessLevelRealtime = 2;
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kAllNotesOff = 123;
constexpr int kNotesPerChannel = 128;
// VstMidiEvent::flags: the event is played live, not from a sequence.
constexpr VstInt32 kMidiEventIsRealtime = 1;

// What a live host can do for a plug-in that asks (audioMasterCanDo).
const char* const kHostCanDo[] = {
    "sendVstEvents",   "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
    "sendVstTimeInfo", "sizeWindow",       "supplyIdle",
};

// Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
// messages two.
int messageLength(std::uint8_t status) {
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0:
            return 2;
        default:
            return 3;
    }
}

}  // namespace

// Allocates all that event handling needs, so that a cycle does not. VstEvents already declares
// two entries, hence the 2 taken off the storage. The list's pointers are tied to eventRecords
// once and stay valid because that vector is never resized; filling a record is then enough to
// list it.
LiveBridge::LiveBridge(PluginInstance& instance, int audioOutputs)
    : plugin(instance),
      ports(audioOutputs),
      replacing((instance.effect()->flags & effFlagsCanReplacing) != 0),
      eventRecords(kMaxEventsPerCycle),
      eventListStorage(sizeof(VstEvents) + (kMaxEventsPerCycle - 2) * sizeof(VstEvent*), 0),
      carried(kMaxEventsPerCycle),
      spill(kMaxEventsPerCycle) {
    eventList = reinterpret_cast<VstEvents*>(eventListStorage.data());
    for (int i = 0; i < kMaxEventsPerCycle; ++i) {
        eventEntries(eventList)[i] = reinterpret_cast<VstEvent*>(&eventRecords[i]);
    }
    plugin.setResponder(this);
}

LiveBridge::~LiveBridge() { plugin.setResponder(nullptr); }

// Also restarts a running plug-in, which is suspended first because VST 2 plug-ins take a new rate
// or block size only while suspended. paused is cleared last, so no cycle reaches the plug-in
// before it has resumed. The caller must have kept cycles out, as applyPendingFormat does with
// pause.
void LiveBridge::start(double sampleRate, int blockSize) {
    if (running.load()) {
        plugin.suspend();
        running = false;
    }
    rate = sampleRate;
    block = blockSize;
    AEffect* effect = plugin.effect();
    // Buffers only grow. After 1024 frames a start with 256 keeps them, and the pointers stay 1024
    // samples apart.
    if (blockSize > capacity) {
        capacity = blockSize;
        const int spare = std::max(0, effect->numOutputs - ports);
        inputSilence.assign(static_cast<std::size_t>(effect->numInputs) * capacity, 0.0f);
        spareOutputs.assign(static_cast<std::size_t>(spare) * capacity, 0.0f);
        inputPointers.assign(std::max(1, effect->numInputs), nullptr);
        outputPointers.assign(std::max(1, effect->numOutputs), nullptr);
        for (int i = 0; i < effect->numInputs; ++i) {
            inputPointers[i] = inputSilence.data() + static_cast<std::size_t>(i) * capacity;
        }
        // Outputs beyond the ones played still need somewhere to write. With 4 plug-in outputs and
        // 2 ports, entries 2 and 3 point here for good, while renderPiece sets entries 0 and 1.
        for (int i = 0; i < spare; ++i) {
            outputPointers[ports + i] =
                spareOutputs.data() + static_cast<std::size_t>(i) * capacity;
        }
    }
    plugin.setSampleRate(static_cast<float>(sampleRate));
    plugin.setBlockSize(blockSize);
    plugin.resume();
    running = true;
    paused = false;
}

// Waits for the cycle before suspending, so the plug-in is never suspended in the middle of
// rendering. paused stays set afterwards, and cycles give silence until the next start.
void LiveBridge::stop() {
    pause();
    if (running.load()) {
        plugin.suspend();
        running = false;
    }
}

// Pairs with process, which sets inCycle before it reads paused. Whatever the timing, either the
// cycle sees the pause or this loop sees the cycle, so none is inside the plug-in on return.
// Called from within a cycle it would wait for itself forever.
void LiveBridge::pause() {
    paused.store(true);
    while (inCycle.load()) {
        std::this_thread::yield();
    }
}

// The values are stored before formatPending, so whoever takes the flag finds them. Cycles are
// paused at once, since the plug-in's buffers may be too small for the new size.
void LiveBridge::requestFormat(double sampleRate, int blockSize) {
    pendingRate.store(sampleRate);
    pendingBlock.store(blockSize);
    paused.store(true);
    formatPending.store(true);
}

bool LiveBridge::applyPendingFormat() {
    // The flag is taken before the values are read, so a request that arrives in between raises it
    // again and is handled by the next call.
    if (!formatPending.exchange(false)) {
        return false;
    }
    pause();
    const double newRate = pendingRate.load();
    const int newBlock = pendingBlock.load();
    if (running.load() && newRate == rate.load() && newBlock == block.load()) {
        paused = false;  // the same format again (as on activation)
        return false;
    }
    start(newRate, newBlock);
    return true;
}

// True only on a thread that is inside this bridge's process. The same thread between cycles, or
// within another bridge's cycle, does not count.
bool LiveBridge::onAudioThread() const { return cycleOwner == this; }

void LiveBridge::silence(float* const* outputs, int frames) {
    for (int i = 0; i < ports; ++i) {
        std::fill(outputs[i], outputs[i] + frames, 0.0f);
    }
}

void LiveBridge::process(const LiveMidiEvent* events, int count, float* const* outputs, int frames,
                         const TransportState& transport, MidiSink* midiOut) {
    inCycle.store(true);
    // A cycle longer than the buffers cannot be rendered, so it is silent, like a paused one. The
    // outputs are still written, as they may hold old samples. Past this point frames is at least
    // 1, which the frames - 1 below relies on.
    if (paused.load() || frames > capacity || frames <= 0) {
        silence(outputs, std::max(frames, 0));
        inCycle.store(false);
        return;
    }
    cycleOwner = this;
    cycleMidiOut = midiOut;
    cycleFrames = static_cast<std::uint32_t>(frames);
    lastMidiOutFrame = 0;

    // MIDI the plug-in sent from the main thread goes out first.
    LiveMidiEvent pending;
    // Emptied even when there is no output to send to, so that old messages do not fill the queue
    // and come out later.
    while (mainMidiOut.pop(&pending)) {
        if (midiOut != nullptr) {
            midiOut->send(0, pending.bytes, pending.size);
        }
    }

    audioTime = timeInfoFor(transport);
    // The changed flag is raised only in the first cycle after the transport starts or stops.
    if (transport.rolling != wasRolling) {
        audioTime.flags |= kVstTransportChanged;
        wasRolling = transport.rolling;
    }
    publishTime(audioTime);

    // The cycle's events: those an earlier cycle could not hand over first
    // (at its first frame), then its own, in lists the plug-in takes whole.
    // A cycle whose events do not fit one list plays in pieces, each ending
    // where the next list starts; what is left at its end waits for the next.
    if (count > kMaxEventsPerCycle - carriedCount) {
        // Carried events keep their places, and the last of the new ones are dropped: with 10
        // carried and a full cycle arriving, the final 10 are lost and counted.
        dropped.fetch_add(count - (kMaxEventsPerCycle - carriedCount), std::memory_order_relaxed);
        count = kMaxEventsPerCycle - carriedCount;
    }
    const int total = carriedCount + count;
    const LiveMidiEvent* carriedEvents = carried.data();
    auto eventAt = [&](int i) -> const LiveMidiEvent& {
        return i < carriedCount ? carriedEvents[i] : events[i - carriedCount];
    };
    // Carried events are already late and go to frame 0. A frame past the end is pulled in: 300 in
    // a cycle of 256 becomes 255, so that it still falls inside a piece.
    auto frameAt = [&](int i) -> std::int64_t {
        return i < carriedCount ? 0 : std::min<std::int64_t>(events[i - carriedCount].frame, frames - 1);
    };
    const VstTimeInfo cycleTime = audioTime;
    int next = 0;
    int done = 0;
    do {
        const auto end = static_cast<int>(tbevents::endOfEventList(
            done, frames, static_cast<std::size_t>(total - next), tbevents::kMaxEventsPerList,
            [&](std::size_t i) { return frameAt(next + static_cast<int>(i)); }));
        int listed = 0;
        while (next < total && frameAt(next) < end &&
               listed < static_cast<int>(tbevents::kMaxEventsPerList)) {
            const LiveMidiEvent& in = eventAt(next);
            if (programChanges && in.size >= 2 && (in.bytes[0] & 0xF0) == 0xC0) {
                // Selects the plug-in's program before the piece plays.
                if (in.bytes[1] < plugin.effect()->numPrograms) {
                    plugin.setProgram(in.bytes[1]);
                }
                ++next;
                continue;
            }
            VstMidiEvent& record = eventRecords[listed++];
            record = VstMidiEvent{};
            record.type = kVstMidiType;
            record.byteSize = sizeof(VstMidiEvent);
            // Counted from the start of the piece: an event at frame 200 in a piece starting at
            // 128 gets 72. A carried event that only fits a later piece lies before its start and
            // gets 0.
            record.deltaFrames = static_cast<VstInt32>(std::max<std::int64_t>(frameAt(next) - done, 0));
            record.flags = kMidiEventIsRealtime;
            std::memcpy(record.midiData, in.bytes, std::min<std::size_t>(in.size, 3));
            // Only what is put in a list is tracked. Dropped events never reached the plug-in, so
            // they must not change which keys count as held.
            trackHeldNote(in);
            ++next;
        }
        // Later pieces start from the cycle's own time, not the previous piece's, so the offsets
        // do not add up twice. At tempo 120 and 48000 Hz a piece starting at frame 240 is 240 *
        // 120 / (60 * 48000) = 0.01 quarter notes further on. The changed flag is cleared, so the
        // plug-in sees a change once.
        if (done > 0) {
            audioTime = cycleTime;
            audioTime.samplePos += done;
            if ((audioTime.flags & kVstTransportPlaying) != 0) {
                audioTime.ppqPos += done * audioTime.tempo / (60.0 * audioTime.sampleRate);
            }
            audioTime.flags &= ~kVstTransportChanged;
        }
        if (listed > 0) {
            eventList->numEvents = listed;
            plugin.dispatch(effProcessEvents, 0, 0, eventList);
        }
        renderPiece(outputs, done, end - done);
        done = end;
    } while (done < frames);
    // What is left over waits, at the next cycle's first frame.
    int left = 0;
    // Copied into a second buffer because eventAt still reads from carried. Swapping the two
    // afterwards costs no allocation, and at most kMaxEventsPerCycle events can be left, which is
    // what each holds.
    for (int i = next; i < total; ++i) {
        spill[static_cast<std::size_t>(left++)] = eventAt(i);
    }
    carried.swap(spill);
    carriedCount = left;

    cycleMidiOut = nullptr;
    cycleOwner = nullptr;
    played.fetch_add(1, std::memory_order_relaxed);
    // Last of all, since pause returns as soon as this is false and the main thread may then
    // change what the cycle used.
    inCycle.store(false);
}

// Renders frames samples starting offset samples into the cycle's buffers. The silent inputs and
// the spare outputs are used from their start in every piece, since nobody needs what they held
// before.
void LiveBridge::renderPiece(float* const* outputs, int offset, int frames) {
    for (int i = 0; i < ports; ++i) {
        outputPointers[i] = outputs[i] + offset;
    }
    float** inputs = plugin.effect()->numInputs > 0 ? inputPointers.data() : nullptr;
    for (std::size_t i = 0; i < inputSilence.size(); ++i) {
        inputSilence[i] = 0.0f;  // a plug-in may have scribbled on its inputs
    }
    if (replacing) {
        plugin.processReplacing(inputs, outputPointers.data(), frames);
    } else {
        // process() adds to what the buffers hold.
        for (int i = 0; i < ports; ++i) {
            std::fill(outputPointers[i], outputPointers[i] + frames, 0.0f);
        }
        std::fill(spareOutputs.begin(), spareOutputs.end(), 0.0f);
        plugin.process(inputs, outputPointers.data(), frames);
    }
}

// Sends a note-off for every key still down and answers them as channel and key, both counted from
// 0. It changes the same table as the cycles without a lock, so no cycle may run meanwhile.
std::vector<std::pair<int, int>> LiveBridge::releaseHeldNotes() {
    std::vector<std::pair<int, int>> keys;
    std::vector<VstMidiEvent> offs;
    for (int channel = 0; channel < 16; ++channel) {
        for (int note = 0; note < kNotesPerChannel; ++note) {
            std::uint8_t& key = held[static_cast<std::size_t>(channel * kNotesPerChannel + note)];
            if (key != 0) {
                keys.emplace_back(channel, note);
                offs.push_back(midiEvent(static_cast<unsigned char>(kNoteOff | channel),
                                         static_cast<unsigned char>(note), 0));
                key = 0;
            }
        }
    }
    heldNotes.store(0, std::memory_order_relaxed);
    std::vector<unsigned char> block;
    // All note-offs are collected before this loop, because the lists point into offs and a
    // growing vector would move them. They go out in as many lists as their number needs.
    for (std::size_t first = 0; first < offs.size(); first += tbevents::kMaxEventsPerList) {
        const std::size_t count = std::min(tbevents::kMaxEventsPerList, offs.size() - first);
        plugin.dispatch(effProcessEvents, 0, 0,
                        layOutEventList(block, count, [&](std::size_t i) {
                            return reinterpret_cast<VstEvent*>(&offs[first + i]);
                        }));
    }
    return keys;
}

void LiveBridge::trackHeldNote(const LiveMidiEvent& event) {
    if (event.size < 3) {
        return;
    }
    const std::uint8_t kind = event.bytes[0] & 0xF0;
    const int channel = event.bytes[0] & 0x0F;
    int change = 0;
    if (kind == kNoteOn || kind == kNoteOff) {
        // A note-on with velocity 0 is a note-off by the MIDI standard.
        const bool down = kind == kNoteOn && event.bytes[2] != 0;
        std::uint8_t& key = held[channel * kNotesPerChannel + (event.bytes[1] & 0x7F)];
        // The change is 1, 0 or -1, so a repeated note-on for a held key adds nothing (1 - 1 = 0),
        // and a note-off for a key that is up takes nothing away.
        change = static_cast<int>(down) - static_cast<int>(key);
        key = down ? 1 : 0;
    } else if (kind == kControlChange && event.bytes[1] == kAllNotesOff) {
        // Clears one channel. If three of its keys were down, change ends at -3, and the shared
        // count drops in a single step.
        for (int note = 0; note < kNotesPerChannel; ++note) {
            std::uint8_t& key = held[channel * kNotesPerChannel + note];
            change -= key;
            key = 0;
        }
    }
    if (change != 0) {
        heldNotes.fetch_add(change, std::memory_order_relaxed);
    }
}

// Called once per cycle with its starting time, so other threads see positions a cycle at a time.
// Each field is its own relaxed atomic; readers may get fields from two neighbouring cycles.
void LiveBridge::publishTime(const VstTimeInfo& info) {
    publishedPosition.store(info.samplePos, std::memory_order_relaxed);
    publishedPpq.store(info.ppqPos, std::memory_order_relaxed);
    publishedBarStart.store(info.barStartPos, std::memory_order_relaxed);
    publishedTempo.store(info.tempo, std::memory_order_relaxed);
    publishedFlags.store(info.flags, std::memory_order_relaxed);
}

// The plug-in gets a pointer, so the answer must outlive the call. Inside a cycle that is the
// current piece's time; elsewhere it is mainTime, rebuilt from the published values and
// overwritten by the next such call. The time signature is not published, so 4/4 is only a filler
// and its valid flag is cleared.
VstIntPtr LiveBridge::answerTime() {
    if (onAudioThread()) {
        return reinterpret_cast<VstIntPtr>(&audioTime);
    }
    mainTime = VstTimeInfo{};
    mainTime.samplePos = publishedPosition.load(std::memory_order_relaxed);
    mainTime.sampleRate = rate.load(std::memory_order_relaxed);
    mainTime.ppqPos = publishedPpq.load(std::memory_order_relaxed);
    mainTime.barStartPos = publishedBarStart.load(std::memory_order_relaxed);
    mainTime.tempo = publishedTempo.load(std::memory_order_relaxed);
    mainTime.timeSigNumerator = 4;
    mainTime.timeSigDenominator = 4;
    mainTime.flags = publishedFlags.load(std::memory_order_relaxed) & ~kVstTimeSigValid;
    return reinterpret_cast<VstIntPtr>(&mainTime);
}

void LiveBridge::sendMidiOut(const VstEvents* events) {
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = eventEntries(events)[i];
        if (event == nullptr || event->type != kVstMidiType) {
            continue;
        }
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        LiveMidiEvent out;
        std::memcpy(out.bytes, midi->midiData, 3);
        out.size = static_cast<std::uint8_t>(messageLength(out.bytes[0]));
        // Without the top bit the first byte is no status, so this is not a message that can be
        // sent.
        if ((out.bytes[0] & 0x80) == 0) {
            dropped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        // Outside a cycle there is no output buffer to write to. The message is queued, without
        // its frame, and goes out at frame 0 of the next cycle that plays.
        if (!onAudioThread()) {
            if (!mainMidiOut.push(out)) {
                dropped.fetch_add(1, std::memory_order_relaxed);
            }
            continue;
        }
        if (cycleMidiOut == nullptr) {
            continue;
        }
        // The sink wants frames inside the cycle and never going back.
        std::uint32_t frame =
            midi->deltaFrames > 0 ? static_cast<std::uint32_t>(midi->deltaFrames) : 0;
        // In a cycle of 256 frames with the last message at 100, a frame of 40 becomes 100 and one
        // of 300 becomes 255.
        frame = std::min(std::max(frame, lastMidiOutFrame), cycleFrames - 1);
        lastMidiOutFrame = frame;
        cycleMidiOut->send(frame, out.bytes, out.size);
    }
}

// Inside a cycle the handler is not called, since it may take longer than the cycle allows; the
// report is queued for serveReports, and counted as dropped when the queue is full. Elsewhere it
// is called directly.
void LiveBridge::report(EditReport::Kind kind, VstInt32 index, float value) {
    EditReport entry{kind, index, value};
    if (onAudioThread()) {
        if (!audioReports.push(entry)) {
            dropped.fetch_add(1, std::memory_order_relaxed);
        }
    } else if (onReport) {
        onReport(entry);
    }
}

// Hands on the reports cycles have queued, oldest first. The queue is emptied even without a
// handler, so that it does not stay full.
void LiveBridge::serveReports() {
    EditReport entry;
    while (audioReports.pop(&entry)) {
        if (onReport) {
            onReport(entry);
        }
    }
}

bool LiveBridge::takeIdleRequest() { return idleRequested.exchange(false); }

bool LiveBridge::takeSizeRequest(int* width, int* height) {
    // The flag is taken before the sizes are read, so a newer request made meanwhile is still
    // answered by the next call.
    if (!sizeRequested.exchange(false)) {
        return false;
    }
    *width = requestedWidth.load();
    *height = requestedHeight.load();
    return true;
}

// May be called from inside a cycle as well as from other threads, so the cases only read or set
// atomics, use the queues, or branch on onAudioThread. Opcodes not listed are answered with 0,
// which tells the plug-in that the host does not support them.
VstIntPtr LiveBridge::respond(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt) {
    switch (opcode) {
        case audioMasterVersion:
            return kHostVstVersion;
        case audioMasterAutomate:
            report(EditReport::Automate, index, opt);
            return 0;
        case audioMasterBeginEdit:
            report(EditReport::BeginEdit, index, 0.0f);
            return 1;
        case audioMasterEndEdit:
            report(EditReport::EndEdit, index, 0.0f);
            return 1;
        case audioMasterIdle:
            idleRequested = true;
            return 1;
        case audioMasterWantMidi:
        case audioMasterUpdateDisplay:
            return 1;
        case audioMasterGetTime:
            return answerTime();
        case audioMasterProcessEvents:
            if (ptr != nullptr) {
                sendMidiOut(static_cast<const VstEvents*>(ptr));
            }
            return 1;
        case audioMasterTempoAt:
            // Adding 0.5 rounds to the nearest whole number: a tempo of 120.5 is answered as
            // 1205000.
            return static_cast<VstIntPtr>(
                publishedTempo.load(std::memory_order_relaxed) * kTempoAnswerScale + 0.5);
        case audioMasterSizeWindow:
            // Both sizes are stored before the flag that announces them. 1 only says the request
            // was taken; the window is resized by whoever calls takeSizeRequest.
            requestedWidth = index;
            requestedHeight = static_cast<int>(value);
            sizeRequested = true;
            return 1;
        case audioMasterGetSampleRate:
            return static_cast<VstIntPtr>(rate.load(std::memory_order_relaxed));
        case audioMasterGetBlockSize:
            return block.load(std::memory_order_relaxed);
        case audioMasterGetCurrentProcessLevel:
            return onAudioThread() ? kProcessLevelRealtime : kProcessLevelUser;
        case audioMasterCanDo:
            if (ptr != nullptr) {
                for (const char* text : kHostCanDo) {
                    if (std::strcmp(static_cast<const char*>(ptr), text) == 0) {
                        return 1;
                    }
                }
            }
            return 0;
        default:
            return 0;
    }
}

}  // namespace tbhost
