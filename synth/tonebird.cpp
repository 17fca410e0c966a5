#include "tonebird.h"

#include <algorithm>
#include <new>

#include "aeff_editor.h"
#include "factory_programs.h"
#include "module_state.h"
#include "text_copy.h"
#include "tone_engine.h"

// The plug-in's parameter indices are the engine's.
static_assert(kTonebirdParams == kNumToneParameters, "one parameter table");
namespace {
constexpr bool sameIndex(TonebirdParameter a, ToneParameter b) {
    return static_cast<int>(a) == static_cast<int>(b);
}
}  // namespace
static_assert(sameIndex(kOctave, kParamOctave), "kOctave");
static_assert(sameIndex(kAmpAttack, kParamAmpAttack), "kAmpAttack");
static_assert(sameIndex(kAmpDecay, kParamAmpDecay), "kAmpDecay");
static_assert(sameIndex(kAmpSustain, kParamAmpSustain), "kAmpSustain");
static_assert(sameIndex(kAmpRelease, kParamAmpRelease), "kAmpRelease");
static_assert(sameIndex(kAmpLength, kParamAmpLength), "kAmpLength");
static_assert(sameIndex(kPitchAttack, kParamPitchAttack), "kPitchAttack");
static_assert(sameIndex(kPitchDecay, kParamPitchDecay), "kPitchDecay");
static_assert(sameIndex(kPitchSustain, kParamPitchSustain), "kPitchSustain");
static_assert(sameIndex(kPitchRelease, kParamPitchRelease), "kPitchRelease");
static_assert(sameIndex(kPitchLength, kParamPitchLength), "kPitchLength");
static_assert(sameIndex(kPitchDepth, kParamPitchDepth), "kPitchDepth");

namespace {

const char* const kParameterNames[kTonebirdParams] = {
    "Octave",   "AEnv - A", "AEnv - D", "AEnv - S", "AEnv - R", "AEnv Len",
    "PEnv - A", "PEnv - D", "PEnv - S", "PEnv - R", "PEnv Len", "PEnv Dep",
};

constexpr const char* kParameterLabel = "float";
constexpr float kVelocityScale = 1.0f / 127.0f;
constexpr float kBendScale = 1.0f / 16384.0f;
constexpr int kRenderSlice = 1024;  // frames the engine renders per call into the block loop

bool isTonebirdParameter(VstInt32 index) { return index >= 0 && index < kTonebirdParams; }

// One output's frames from the engine's slice; a loop per output, so that the
// compiler can keep it in vector registers.
template <typename Store>
void storeSlice(float* out, const float* slice, int frames) {
    for (int i = 0; i < frames; ++i) Store::apply(out[i], slice[i]);
}

}  // namespace

Tonebird::Tonebird(audioMasterCallback audioMaster, EditorFactory makeEditor)
    : GenericEffect(audioMaster, kTonebirdPrograms, kTonebirdParams) {
    setupPlugin(kTonebirdPrograms, kTonebirdParams);
    try {
        engine = new ToneEngine(hostSampleRate);
    } catch (const std::bad_alloc&) {
        engine = nullptr;
    }
    if (engine == nullptr) {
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
    // From the last program down, so that program 0 ends up current. A voice
    // keeps only the last value of each parameter (a stage time is computed
    // from its raw value and the length, in whichever order they came), so the
    // engine skips the 192 values before and takes program 0's at the end, in
    // index order: every voice ends as if it had taken all of them.
    engineFollowsParameters = false;
    for (int k = kTonebirdPrograms - 1; k >= 0; --k) {
        setProgram(k);
        for (int i = 0; i < kTonebirdParams; ++i) {
            setParameter(i, kFactoryPrograms[k].values[i]);
        }
        char name[kProgramNameSize];
        copyText(name, kFactoryPrograms[k].name, kProgramNameSize - 1);
        setProgramName(name);
    }
    engineFollowsParameters = true;
    for (int i = 0; i < kTonebirdParams; ++i) {
        engine->setParameter(i, getParameter(i));
    }
}

void Tonebird::setParameter(VstInt32 index, float value) {
    if (engine != nullptr && engineFollowsParameters) {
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
    // Every parameter shows its value with three decimals.
    if (isTonebirdParameter(index)) {
        displayFloat(getParameter(index), text);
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
    renderBlock<AccumulateStore>(outputs, sampleFrames);
}

void Tonebird::processReplacing(float**, float** outputs, VstInt32 sampleFrames) {
    renderBlock<ReplaceStore>(outputs, sampleFrames);
}

template <typename Store>
void Tonebird::renderBlock(float** outputs, VstInt32 sampleFrames) {
    if (engine == nullptr) {
        runAudioLoop<Store>(outputs, sampleFrames, [this](VstInt32) { return renderSample(); });
        return;
    }
    // The per-sample loop's order: each event at its frame, the frames
    // between events rendered by the engine a slice at a time.
    float* left = nullptr;
    float* right = nullptr;
    if (outputs != nullptr && cEffect.numOutputs > 0) {
        left = outputs[0];
        right = cEffect.numOutputs > 1 ? outputs[1] : nullptr;
    }
    renderBetweenEvents(sampleFrames, [&](VstInt32 first, VstInt32 runFrames) {
        float slice[kRenderSlice];
        for (VstInt32 done = first; done < first + runFrames; done += kRenderSlice) {
            const int frames =
                static_cast<int>(std::min<VstInt32>(kRenderSlice, first + runFrames - done));
            engine->renderBlock(slice, frames);
            if (left != nullptr) storeSlice<Store>(left + done, slice, frames);
            if (right != nullptr) storeSlice<Store>(right + done, slice, frames);
        }
    });
}
