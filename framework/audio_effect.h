// The plug-in side of the host interface: an AEffect record whose function
// pointers lead into virtual methods of a C++ object.
//
// AudioEffect answers the requests of the first interface version, AudioEffectX
// those added later (events, identity strings, pins, time info). Each method's
// default is the plain answer a host expects when a plug-in has nothing to say.
//
// [main-thread] is the host's GUI or main thread; [audio-thread] code must not
// allocate, lock or make system calls.
#pragma once

#include <atomic>

#include "vst_abi.h"

class AEffEditor;

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    AEffect* getAeffect() { return &cEffect; }

    // [any-thread] Maps one host request onto the virtual methods below, on the
    // thread of the request (each method's tag).
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

    // [main-thread] The host opens and closes the plug-in.
    virtual void open() {}
    virtual void close() {}

    // [main-thread] The current program and its name.
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name);

    // [any-thread] A parameter's value: written and read from whichever thread
    // the change comes from.
    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index);
    // [main-thread] A parameter's texts and whether the host may automate it.
    virtual void getParameterLabel(VstInt32 index, char* label);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);
    virtual bool canParameterBeAutomated(VstInt32 index);

    // [main-thread] Set up and switched on or off while not rendering.
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 size) { blockSize = size; }
    virtual void suspend() {}
    virtual void resume() {}

    // [audio-thread] One block of audio, added to the outputs or replacing them.
    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames);
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);

    // [main-thread] No chunks: programs travel as parameter values.
    virtual VstInt32 getChunk(void** data, bool isPreset);
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset);

    // [main-thread] The editor reports a user change: the value is applied, then
    // the host told.
    virtual void setParameterAutomated(VstInt32 index, float value);

    // [main-thread] Called by the editor's constructor; the effect owns and
    // deletes it.
    void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const { return editor; }

    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }
    VstIntPtr getMasterVersion();
    audioMasterCallback getAudioMaster() const { return audioMaster; }

    // Setup: these write the AEffect fields the host reads.
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 count) { cEffect.numInputs = count; }
    void setNumOutputs(VstInt32 count) { cEffect.numOutputs = count; }
    void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }
    void hasClip(bool state = true) { setFlag(effFlagsHasClip, state); }
    void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }

protected:
    void setFlag(VstInt32 flag, bool state);
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);

    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    VstInt32 hostNumPrograms;  // the counts the host sees in AEffect
    VstInt32 hostNumParams;
    // Read by setParameter on whichever thread it runs; written by setProgram.
    std::atomic<VstInt32> curProgram{0};
    AEffect cEffect;

private:
    VstIntPtr dispatchEditorRequest(VstInt32 opcode, VstIntPtr value, void* ptr);
    void closeEditorWindow();

    bool editorOpen = false;
};

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    // [audio-thread] The host's events for the next block.
    virtual VstInt32 processEvents(VstEvents* events);
    // [main-thread] Programs, pins, identity and capabilities, as the host asks.
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
    virtual bool copyProgram(VstInt32 destination);
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties);
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
    virtual VstInt32 getPlugCategory();
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual VstInt32 getVendorVersion();
    virtual VstInt32 canDo(char* text);
    virtual VstInt32 getGetTailSize();
    virtual VstInt32 getVstVersion() { return 2300; }

    void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }

    // [main-thread] Host callbacks of the later interface versions (at resume).
    bool wantEvents(VstInt32 filter = 1);
    VstIntPtr tempoAt(VstInt32 position);
    // [audio-thread] Host callbacks made while rendering.
    VstTimeInfo* getTimeInfo(VstInt32 filter);
    bool sendVstEventsToHost(VstEvents* events);
    // [main-thread] Host callbacks of the editor.
    bool beginEdit(VstInt32 index);
    bool endEdit(VstInt32 index);
    bool masterIdle();
};
