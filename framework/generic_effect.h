// GenericEffect: the reusable base of Korvane's plug-ins.
//
// It reduces the host interface to a simpler model: a record of identity
// settings applied in one step, a bank of named programs mirrored by the current
// values, a queue of MIDI input delivered to one virtual handler per message
// kind, and an audio loop that asks for one stereo frame per sample. A concrete
// plug-in derives from it, overrides setupPlugin with its own identity and
// calls it from its constructor.
//
// Threads: processEvents, process, processReplacing, dispatchMidiQueue and the
// MIDI handlers run on the host's audio thread and allocate nothing. setParameter
// may run on any thread; it writes single floats only. The rest runs on the
// host's main or GUI thread.
#pragma once

#include "audio_effect.h"
#include "relaxed_float.h"

// One stereo frame.
struct StereoSample {
    float left;
    float right;
};

// One parameter's entry: its normalised value and the MIDI controller kept with it.
// The controller is part of the framework's interface for plug-ins that map
// controllers to parameters: it is initialised and copied with the programs,
// though nothing in the framework (or in Tonebird) acts on it.
struct ParamEntry {
    RelaxedFloat value;
    int controller = 0;
};

constexpr int kProgramNameSize = 50;
constexpr int kIdentityStringSize = 128;
constexpr int kNumMidiEvents = 250;         // record 0 carries output, 1.. the input queue
constexpr int kMidiOutRecord = 0;
constexpr VstInt32 kFreeMidiEvent = -99;    // deltaFrames of a free record
constexpr char kMidiRecordMark = 99;        // reserved1 of every record
constexpr int kHighestController = 127;

// A named program with one entry per parameter. The destructor is virtual as
// the framework's interface has it, for plug-ins that keep more per program;
// the framework itself derives nothing from it.
class EffectProgram {
public:
    EffectProgram() = default;
    virtual ~EffectProgram();

    EffectProgram(const EffectProgram&) = delete;
    EffectProgram& operator=(const EffectProgram&) = delete;

    // Gives the record numParams entries at 0.0 with their default controllers,
    // and the name "Init". Answers false when the entries cannot be allocated.
    bool initialise(int numParams);

    ParamEntry* values = nullptr;
    char name[kProgramNameSize] = {};
};

// Default controller of parameter i: i + 1, at most 127.
int defaultController(int parameterIndex);

// Writes a parameter value with three decimals.
void displayFloat(float value, char* text);

// Writes a value in the plain form hosts show when a plug-in has no display of
// its own: as many decimals as fit in a parameter text.
void float2string(float value, char* text);

class GenericEffect : public AudioEffectX {
public:
    GenericEffect(audioMasterCallback audioMaster, int numPrograms, int numParams);
    ~GenericEffect() override;

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    void resume() override;
    VstInt32 processEvents(VstEvents* events) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool copyProgram(VstInt32 destination) override;
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstInt32 getPlugCategory() override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    VstInt32 getGetTailSize() override;

    // One frame of the audio loop; the default passes the input through.
    virtual StereoSample processSample(float inLeft, float inRight);
    virtual int getNumParams();
    virtual void displayOnOff(float value, char* text);
    // Writes the framework's defaults, then applies them.
    virtual void setupPlugin(int numPrograms, int numParams);
    // Hands the settings to the host interface (counts, flags, id).
    virtual void applySettings();
    // Delivers, in arrival order, every queued MIDI event that takes effect at
    // or before frame sampleIndex of the block being rendered, and frees its
    // record. An event takes effect at its deltaFrames; one whose offset lies
    // outside the block (and every event, called between blocks) at frame 0.
    // The audio loop calls it at each frame where an event falls.
    virtual void dispatchMidiQueue(int sampleIndex);
    // MIDI handlers; each default sends its message back to the host at once.
    virtual void noteOn(int channel, int note, int velocity, int deltaFrames);
    virtual void noteOff(int channel, int note, int velocity, int deltaFrames);
    virtual void polyAftertouch(int channel, int note, int pressure, int deltaFrames);
    virtual void controlChange(int channel, int controller, int value, int deltaFrames);
    virtual void programChange(int channel, int program, int deltaFrames);
    virtual void channelAftertouch(int channel, int pressure, int deltaFrames);
    virtual void pitchBend(int channel, int lsb, int msb, int deltaFrames);
    // Whether the host's song position lies on a bar start; holds off for 2048
    // calls after answering true.
    virtual bool isBarStart();

protected:
    // The loop shared by process and processReplacing: delivers each queued
    // MIDI event at its frame, asks frameAt(i) for each frame and hands both
    // channels to Store (accumulate or replace).
    template <typename Store, typename FrameSource>
    void runAudioLoop(float** outputs, VstInt32 sampleFrames, FrameSource frameAt);

    // [audio-thread] Cuts a block of sampleFrames at the frames where queued
    // MIDI events take effect: at the start of each run delivers the events
    // of that frame (dispatchMidiQueue), then calls renderRun(firstFrame,
    // frames). A block without events is one run; a block of 0 frames
    // delivers nothing.
    template <typename RenderRun>
    void renderBetweenEvents(VstInt32 sampleFrames, RenderRun renderRun);

    // [audio-thread] The frame of the block being rendered at which a queued
    // event takes effect: its deltaFrames inside the block, frame 0 otherwise.
    VstInt32 midiEventFrame(const VstMidiEvent& event) const;
    // The first frame at or after `frame` at which a queued event takes
    // effect; the block's length when none does.
    VstInt32 nextMidiFrame(VstInt32 frame) const;

    struct AccumulateStore {
        static void apply(float& out, float value) { out += value; }
    };
    struct ReplaceStore {
        static void apply(float& out, float value) { out = value; }
    };

    // Settings, written by setupPlugin.
    int numPrograms = 0;
    int numInputs = 2;
    int numOutputs = 2;
    VstInt32 uniqueId = 0;
    int vendorVersion = 0;
    bool synthFlag = false;
    bool replacingFlag = true;
    bool monoFlag = true;
    bool vuFlag = false;
    int numParams = 0;
    char effectName[kIdentityStringSize] = {};
    char productString[kIdentityStringSize] = {};
    char vendorString[kIdentityStringSize] = {};

    EffectProgram* programs = nullptr;
    ParamEntry* currentValues = nullptr;
    VstMidiEvent* midiEvents = nullptr;
    VstEvents* midiOutList = nullptr;
    int pendingMidiCount = 0;
    VstInt32 midiBlockFrames = 0;  // the length of the block being rendered; 0 between blocks
    float hostSampleRate = 44100.0f;
    float hostTempo = 125.0f;
    int barHoldOff = 0;
    bool zeroBarSeen = false;

private:
    // The framework's own loop: processSample on each input frame.
    template <typename Store>
    void processInputs(float** inputs, float** outputs, VstInt32 sampleFrames);

    bool isParameterIndex(VstInt32 index) const { return index >= 0 && index < numParams; }
    bool isProgramIndex(VstInt32 index) const { return index >= 0 && index < numPrograms; }
    void sendMidiToHost(int status, int data1, int data2, int deltaFrames);
    bool writePinLabel(VstInt32 index, VstPinProperties* properties, const char* leftFormat,
                       const char* rightFormat);
    bool allocateStorage(int programCount, int parameterCount);
    bool allocateMidiRecords();                                  // generic_effect_midi.cpp
    bool allocatePrograms(int programCount, int parameterCount);  // generic_effect_programs.cpp
};

template <typename Store, typename FrameSource>
void GenericEffect::runAudioLoop(float** outputs, VstInt32 sampleFrames, FrameSource frameAt) {
    float* left = nullptr;
    float* right = nullptr;
    if (outputs != nullptr && cEffect.numOutputs > 0) {
        left = outputs[0];
        right = cEffect.numOutputs > 1 ? outputs[1] : nullptr;
    }
    renderBetweenEvents(sampleFrames, [&](VstInt32 first, VstInt32 frames) {
        for (VstInt32 i = first; i < first + frames; ++i) {
            StereoSample frame = frameAt(i);
            if (left != nullptr) {
                Store::apply(left[i], frame.left);
            }
            if (right != nullptr) {
                Store::apply(right[i], frame.right);
            }
        }
    });
}

template <typename RenderRun>
void GenericEffect::renderBetweenEvents(VstInt32 sampleFrames, RenderRun renderRun) {
    if (sampleFrames <= 0) {
        return;  // queued events wait for a block with frames
    }
    midiBlockFrames = sampleFrames;
    VstInt32 frame = 0;
    VstInt32 due = pendingMidiCount > 0 ? nextMidiFrame(0) : sampleFrames;
    while (frame < sampleFrames) {
        if (frame == due) {
            dispatchMidiQueue(frame);
            // Events an override left queued wait for the next block.
            due = pendingMidiCount > 0 ? nextMidiFrame(frame + 1) : sampleFrames;
        }
        renderRun(frame, due - frame);
        frame = due;
    }
    midiBlockFrames = 0;
}
