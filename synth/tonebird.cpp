#include "tonebird.h"

#include <new>

#include "aeff_editor.h"
#include "factory_programs.h"
#include "module_state.h"
#include "text_copy.h"
#include "tone_engine.h"

namespace {

const char* const kParameterNames[kTonebirdParams] = {
    "Octave",   "AEnv - A", "AEnv - D", "AEnv - S", "AEnv - R", "AEnv Len",
    "PEnv - A", "PEnv - D", "PEnv - S", "PEnv - R", "PEnv Len", "PEnv Dep",
};

constexpr const char* kParameterLabel = "float";
constexpr float kVelocityScale = 1.0f / 127.0f;
constexpr float kBendScale = 1.0f / 16384.0f;

bool isTonebirdParameter(VstInt32 index) { return index >= 0 && index < kTonebirdParams; }

}  // namespace

Tonebird::Tonebird(audioMasterCallback audioMaster, EditorFactory makeEditor)
    : GenericEffect(audioMaster, kTonebirdPrograms, kTonebirdParams) {
    displayFunctions = new (std::nothrow) DisplayFunction[kTonebirdParams];
    if (displayFunctions != nullptr) {
        for (int i = 0; i < kTonebirdParams; ++i) {
            displayFunctions[i] = displayFloat;
        }
    }
    setupPlugin(kTonebirdPrograms, kTonebirdParams);
    try {
        engine = new ToneEngine(hostSampleRate);
    } catch (const std::bad_alloc&) {
        engine = nullptr;
    }
    if (displayFunctions == nullptr || engine == nullptr) {
        // Without its engine the instrument cannot play: the entry point gives
        // the host nothing rather than a silent plug-in.
        outOfMemory = true;
        return;
    }
    loadFactoryPrograms();
    if (makeEditor != nullptr && makeEditor(this) == nullptr) {
        outOfMemory = true;
    }
}

Tonebird::~Tonebird() {
    delete engine;
    engine = nullptr;
    delete[] displayFunctions;
}

void Tonebird::setupPlugin(int, int) {
    numPrograms = kTonebirdPrograms;
    numParams = kTonebirdParams;
    uniqueId = fourCharCode('T', 'B', 'r', 'd');
    numInputs = 0;
    numOutputs = 2;
    synthFlag = true;
    replacingFlag = true;
    monoFlag = true;
    vuFlag = false;
    vendorVersion = 100;
    copyText(effectName, "Tonebird", kIdentityStringSize - 1);
    copyText(productString, "Korvane Tonebird", kIdentityStringSize - 1);
    copyText(vendorString, "Korvane", kIdentityStringSize - 1);
    applySettings();
}

void Tonebird::loadFactoryPrograms() {
    // From the last program down, so that program 0 ends up current and every
    // voice holds its values.
    for (int k = kTonebirdPrograms - 1; k >= 0; --k) {
        setProgram(k);
        for (int i = 0; i < kTonebirdParams; ++i) {
            setParameter(i, kFactoryPrograms[k].values[i]);
        }
        char name[kProgramNameSize];
        copyText(name, kFactoryPrograms[k].name, kProgramNameSize - 1);
        setProgramName(name);
    }
}

void Tonebird::setParameter(VstInt32 index, float value) {
    if (engine != nullptr) {
        engine->setParameter(index, value);
    }
    GenericEffect::setParameter(index, value);
}

void Tonebird::getParameterName(VstInt32 index, char* text) {
    if (isTonebirdParameter(index)) {
        copyText(text, kParameterNames[index], kVstMaxParamStrLen);
    }
}

void Tonebird::getParameterLabel(VstInt32, char* label) {
    copyText(label, kParameterLabel, kVstMaxParamStrLen);
}

void Tonebird::getParameterDisplay(VstInt32 index, char* text) {
    if (isTonebirdParameter(index) && displayFunctions != nullptr) {
        displayFunctions[index](getParameter(index), text);
    }
}

void Tonebird::resume() {
    GenericEffect::resume();
    if (engine != nullptr) {
        engine->setSampleRate(hostSampleRate);
    }
}

void Tonebird::noteOn(int channel, int note, int velocity, int deltaFrames) {
    if (engine != nullptr) {
        engine->noteOn(note, static_cast<float>(velocity) * kVelocityScale);
    }
    GenericEffect::noteOn(channel, note, velocity, deltaFrames);
}

void Tonebird::noteOff(int channel, int note, int velocity, int deltaFrames) {
    if (engine != nullptr) {
        engine->noteOff(note);
    }
    GenericEffect::noteOff(channel, note, velocity, deltaFrames);
}

void Tonebird::pitchBend(int channel, int lsb, int msb, int deltaFrames) {
    if (engine != nullptr) {
        engine->pitchBend(static_cast<float>(msb * 128 + lsb) * kBendScale);
    }
    GenericEffect::pitchBend(channel, lsb, msb, deltaFrames);
}

StereoSample Tonebird::renderSample() {
    const float s = engine != nullptr ? engine->render() : 0.0f;
    return StereoSample{s, s};
}

void Tonebird::process(float**, float** outputs, VstInt32 sampleFrames) {
    runAudioLoop<AccumulateStore>(outputs, sampleFrames, [this](VstInt32) { return renderSample(); });
}

void Tonebird::processReplacing(float**, float** outputs, VstInt32 sampleFrames) {
    runAudioLoop<ReplaceStore>(outputs, sampleFrames, [this](VstInt32) { return renderSample(); });
}
