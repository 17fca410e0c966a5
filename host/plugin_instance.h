// One plug-in instance as a host drives it: the host callback it answers, a log
// of what the plug-in asked of the host, and thin wrappers over the dispatcher.
// The plug-in comes from a library's entry point (create), or is an object made
// in this process and adopted (createHost, adopt): the tests' one host.
//
// An instance is used from one thread at a time unless a test says otherwise;
// the callback log is not synchronised unless guardLog says how.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin_library.h"
#include "vst_abi.h"

namespace tbhost {

// What the host answers to the plug-in's callbacks. Tests change it freely.
struct HostSettings {
    VstIntPtr version = 2400;          // audioMasterVersion; 0 makes main give up
    float sampleRate = 44100.0f;       // audioMasterGetSampleRate
    VstInt32 blockSize = 512;          // audioMasterGetBlockSize
    VstIntPtr tempoAt = 1200000;       // audioMasterTempoAt: bpm x 10000
    // When set, answers audioMasterTempoAt from the sample position asked about
    // (bpm x 10000) in place of tempoAt.
    std::function<VstIntPtr(VstIntPtr samplePos)> tempoAtPosition;
    bool timeInfoAvailable = true;     // audioMasterGetTime answers null when false
    VstTimeInfo timeInfo{};            // answered by audioMasterGetTime
    bool recordMidiOut = true;         // keep copies of MIDI the plug-in sends
    bool recordCalls = true;           // keep every callback in CallbackLog::calls
};

struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

// Answers the plug-in's callbacks in place of HostSettings when installed: a
// host that must answer from more than one thread (a live host) brings its own.
class CallbackResponder {
public:
    virtual ~CallbackResponder() = default;
    // [any-thread] Answers one callback; the plug-in may call from any thread.
    virtual VstIntPtr respond(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt) = 0;
};

struct CallbackLog {
    std::vector<HostCall> calls;                    // every callback, in order (recordCalls)
    std::vector<VstMidiEvent> midiOut;              // audioMasterProcessEvents
    std::vector<std::pair<VstInt32, float>> automations;  // audioMasterAutomate
    std::vector<VstInt32> beginEdits;
    std::vector<VstInt32> endEdits;
    long midiOutCount = 0;                          // MIDI events sent, recorded or not

    int count(VstInt32 opcode) const;
    void clear();
};

class PluginInstance {
public:
    // Calls the library's entry point with this host's callback. Answers null
    // when the plug-in gives no effect (or a record without the right magic).
    static std::unique_ptr<PluginInstance> create(const PluginLibrary& library,
                                                  HostSettings settings = HostSettings());
    // [main-thread] A host with no plug-in yet, for a plug-in object made in this
    // process (a test building its effect class itself): hand callback() to the
    // object's constructor, then adopt() the AEffect it made. Until then,
    // callbacks from an effect that no instance knows come to the newest host
    // made this way.
    static std::unique_ptr<PluginInstance> createHost(HostSettings settings = HostSettings());
    // [any-thread] The host callback of every instance; it finds the instance
    // from the effect.
    static audioMasterCallback callback();
    // [main-thread] Takes effect, made with callback(), as this instance's
    // plug-in. The object stays the caller's: the instance never sends it
    // effClose, and the object goes first (it must not call back afterwards).
    void adopt(AEffect* effect);

    // Sends effClose if the plug-in is still open and came from create.
    ~PluginInstance();

    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    AEffect* effect() const { return aeffect; }
    HostSettings& settings() { return hostSettings; }
    CallbackLog& log() { return callbackLog; }
    // When set, every change a callback makes to the log runs inside it
    // (guardLog calls change once), e.g. under a lock that another thread
    // reading the log takes. Unset, the log is changed directly, with no lock.
    std::function<void(const std::function<void()>& change)> guardLog;

    // Runs inside every callback before it is answered, e.g. to call back into
    // the dispatcher the way some hosts do.
    std::function<void(PluginInstance&, const HostCall&)> onCallback;

    // [main-thread] Every callback after this goes to responder alone: nothing is logged and
    // onCallback is not run. Null gives the callbacks back to this instance.
    void setResponder(CallbackResponder* responder) { callbackResponder = responder; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);

    void open();
    // effClose: the plug-in deletes itself; the instance can no longer be used.
    void close();
    bool isClosed() const { return aeffect == nullptr; }

    void setSampleRate(float rate);
    void setBlockSize(VstInt32 size);
    void resume();
    void suspend();

    // Text answers, read into a large zero-filled buffer.
    std::string effectName();
    std::string vendorString();
    std::string productString();
    std::string programName();
    std::string programNameIndexed(VstInt32 index, bool* answered = nullptr);
    std::string parameterName(VstInt32 index);
    std::string parameterLabel(VstInt32 index);
    std::string parameterDisplay(VstInt32 index);
    VstIntPtr canDo(const std::string& text);

    VstInt32 program();
    void setProgram(VstInt32 program);
    float getParameter(VstInt32 index);
    void setParameter(VstInt32 index, float value);

    // Hands a list of events to effProcessEvents and answers its result.
    VstIntPtr sendEvents(const std::vector<VstMidiEvent>& events);
    VstIntPtr sendEventPointers(std::vector<VstEvent*> events);

    void process(float** inputs, float** outputs, VstInt32 frames);
    void processReplacing(float** inputs, float** outputs, VstInt32 frames);

    // Builds a MIDI event record the way a host fills one (vst_events.h).
    static VstMidiEvent midiEvent(unsigned char status, unsigned char data1,
                                  unsigned char data2, VstInt32 deltaFrames = 0);

private:
    explicit PluginInstance(HostSettings settings);
    static VstIntPtr TONEBIRD_VST_CALL hostCallback(AEffect* effect, VstInt32 opcode,
                                                    VstInt32 index, VstIntPtr value, void* ptr,
                                                    float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    // Runs change on the log, inside guardLog when it is set.
    template <typename Change>
    void record(Change change);
    std::string readText(VstInt32 opcode, VstInt32 index, VstIntPtr value = 0);

    AEffect* aeffect = nullptr;
    bool ownsEffect = true;  // false for an adopted object: no effClose
    HostSettings hostSettings;
    CallbackLog callbackLog;
    VstTimeInfo timeInfoAnswer{};
    CallbackResponder* callbackResponder = nullptr;
};

}  // namespace tbhost
