// Tonebird: the instrument's plug-in class.
//
// A synthesizer with no audio inputs and two outputs carrying the same mono
// signal; 12 parameters and 8 factory programs. It hands every parameter
// change, note-on, note-off and pitch bend to its ToneEngine and renders one
// engine sample per output frame. Everything else a host asks (program bank,
// canDo, pins, MIDI thru) is GenericEffect's.
//
// Threads: as GenericEffect. The MIDI handlers and renderSample run on the audio
// thread inside process/processReplacing; setParameter may come from any thread.
#pragma once

#include "generic_effect.h"

class AEffEditor;
class ToneEngine;

constexpr int kTonebirdPrograms = 8;
constexpr int kTonebirdParams = 12;

// The parameter indices, as the editor's control tags use them; the same as
// the engine's ToneParameter (tied in tonebird.cpp).
enum TonebirdParameter : int {
    kOctave = 0,
    kAmpAttack,
    kAmpDecay,
    kAmpSustain,
    kAmpRelease,
    kAmpLength,
    kPitchAttack,
    kPitchDecay,
    kPitchSustain,
    kPitchRelease,
    kPitchLength,
    kPitchDepth,
};

class Tonebird : public GenericEffect {
public:
    // Builds the editor for the plug-in; answers null when it cannot.
    using EditorFactory = AEffEditor* (*)(Tonebird* plugin);

    // Without an editor factory the plug-in has no editor window.
    explicit Tonebird(audioMasterCallback audioMaster, EditorFactory makeEditor = nullptr);
    ~Tonebird() override;

    void setParameter(VstInt32 index, float value) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    void resume() override;
    void setupPlugin(int numPrograms, int numParams) override;
    void noteOn(int channel, int note, int velocity, int deltaFrames) override;
    void noteOff(int channel, int note, int velocity, int deltaFrames) override;
    void pitchBend(int channel, int lsb, int msb, int deltaFrames) override;

    // [audio-thread] One output frame: the engine's next sample on both
    // channels. process and processReplacing give the same frames a block at
    // a time through the engine's block renderer.
    virtual StereoSample renderSample();

    // For tests and tools: the engine (null if it could not be created).
    const ToneEngine* getEngine() const { return engine; }

private:
    void loadFactoryPrograms();
    // process and processReplacing: the queue before the first frame, then
    // the engine's samples on both outputs.
    template <typename Store>
    void renderBlock(float** outputs, VstInt32 sampleFrames);

    ToneEngine* engine = nullptr;
    bool engineFollowsParameters = true;  // false while the factory programs load
};
