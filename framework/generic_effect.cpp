// GenericEffect: construction, identity, the audio loop and the host's tempo
// and sample rate. The program bank, the parameter texts and the MIDI queue
// live in generic_effect_programs.cpp, generic_effect_display.cpp and
// generic_effect_midi.cpp.
#include "generic_effect.h"

#include <cstdio>
#include <cstring>

#include "module_state.h"
#include "sample_rate_floor.h"
#include "text_copy.h"

namespace {

constexpr float kDefaultTempo = 125.0f;
constexpr float kDefaultSampleRate = 44100.0f;
// Counted in calls of isBarStart, not in time: asked once per sample at 44100 Hz, 2048 calls last
// about 46 ms.
constexpr int kBarHoldOffCalls = 2048;
constexpr int kPinNumber = 1;
constexpr int kPluginTailSize = 1;

const char* const kSupportedCanDos[] = {
    "sendVstEvents", "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
    "receiveVstTimeInfo",
};

// A host position in hundredths, cut toward zero. Values no integer can hold
// (or not a number) read as 0 rather than overflowing the conversion.
long long hundredthsOf(double position) {
    const double scaled = position * 100.0;
    // The test is negated so that not-a-number, for which both comparisons are false, also takes
    // this branch. The bounds lie just inside the 64-bit integer range of about 9.22e18.
    if (!(scaled > -9.0e18 && scaled < 9.0e18)) {
        return 0;
    }
    // 4.507 becomes 450, so two positions count as equal when they agree to the hundredth.
    return static_cast<long long>(scaled);
}

}  // namespace

GenericEffect::GenericEffect(audioMasterCallback audioMaster, int programCount, int parameterCount)
    : AudioEffectX(audioMaster, programCount, parameterCount) {
    // Virtual calls made here reach this class's own versions: the framework
    // defaults are in place before a concrete plug-in applies its own.
    setupPlugin(programCount, parameterCount);
    // A constructor cannot return an error, so a failure is left in outOfMemory, which
    // VSTPluginMain reads once construction is over and answers by deleting the effect. While both
    // counts are zero, the index checks reject every index and the possibly null arrays are not
    // reached through them.
    if (!allocateStorage(programCount, parameterCount)) {
        outOfMemory = true;
        numPrograms = 0;
        numParams = 0;
        return;
    }
    curProgram = 0;
    // Copies program 0 into currentValues by way of setParameter, so it has to come after
    // allocateStorage.
    setProgram(0);
}

bool GenericEffect::allocateStorage(int programCount, int parameterCount) {
    // The second step is skipped when the first fails. Whatever was allocated by then stays in its
    // member for the destructor to free.
    return allocateMidiRecords() && allocatePrograms(programCount, parameterCount);
}

GenericEffect::~GenericEffect() {
    // The four pointers start out null, so this also holds after a partly failed allocation.
    // Deleting programs runs each EffectProgram's destructor, which frees that program's entries.
    delete[] programs;
    delete[] currentValues;
    delete[] midiEvents;
    delete midiOutList;
}

void GenericEffect::setupPlugin(int programCount, int parameterCount) {
    numPrograms = programCount;
    numInputs = 2;
    numOutputs = 2;
    uniqueId = fourCharCode('G', 'e', 'n', 'r');
    vendorVersion = 100;
    synthFlag = false;
    replacingFlag = true;
    monoFlag = true;
    vuFlag = false;
    numParams = parameterCount;
    copyText(effectName, "Generic Effect Plugin", kIdentityStringSize - 1);
    copyText(productString, "Korvane Generic Effect Plugin", kIdentityStringSize - 1);
    copyText(vendorString, "Korvane", kIdentityStringSize - 1);
    applySettings();
}

// Changing a setting member has no effect on the host interface until this runs. The program and
// parameter counts are not passed on here: AudioEffectX received them in the constructor.
void GenericEffect::applySettings() {
    hasVu(vuFlag);
    setNumInputs(numInputs);
    setNumOutputs(numOutputs);
    canMono(monoFlag);
    canProcessReplacing(replacingFlag);
    isSynth(synthFlag);
    setUniqueID(uniqueId);
}

// Identity

bool GenericEffect::getEffectName(char* name) {
    copyText(name, effectName, kVstMaxEffectNameLen);
    return true;
}

bool GenericEffect::getVendorString(char* text) {
    copyText(text, vendorString, kVstMaxVendorStrLen);
    return true;
}

bool GenericEffect::getProductString(char* text) {
    copyText(text, productString, kVstMaxProductStrLen);
    return true;
}

VstInt32 GenericEffect::getVendorVersion() { return vendorVersion; }

VstInt32 GenericEffect::getPlugCategory() { return kPlugCategEffect; }

VstInt32 GenericEffect::getGetTailSize() { return kPluginTailSize; }

VstInt32 GenericEffect::canDo(char* text) {
    for (const char* supported : kSupportedCanDos) {
        if (std::strcmp(text, supported) == 0) {
            return 1;
        }
    }
    // In VST 2 a -1 is a definite no, where 0 would mean "don't know". The comparison is exact,
    // including upper and lower case.
    return -1;
}

bool GenericEffect::writePinLabel(VstInt32 index, VstPinProperties* properties,
                                  const char* leftFormat, const char* rightFormat) {
    // Index 0 is left and 1 is right; for anything else the record is left untouched.
    if (index != 0 && index != 1) {
        return false;
    }
    // Both channels carry the same pin number: with the default name, input 1 reads "Generic
    // Effect Plugin Right Input 1". A longer text is cut to the label's size.
    std::snprintf(properties->label, sizeof(properties->label), index == 0 ? leftFormat : rightFormat,
                  effectName, kPinNumber);
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool GenericEffect::getInputProperties(VstInt32 index, VstPinProperties* properties) {
    return writePinLabel(index, properties, "%s Left Input %d", "%s Right Input %d");
}

bool GenericEffect::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    return writePinLabel(index, properties, "%s Left Output %d", "%s Right Output %d");
}

// Audio loop

StereoSample GenericEffect::processSample(float inLeft, float inRight) {
    return StereoSample{inLeft, inRight};
}

namespace {

// An input channel the host did not give reads as silence.
const float* inputChannel(float** inputs, int channel, int numInputs) {
    // The count is checked before the array is read, because a host with one input need not supply
    // a second pointer. A null entry inside the array is passed on and becomes silence as well.
    if (inputs == nullptr || channel >= numInputs) {
        return nullptr;
    }
    return inputs[channel];
}

}  // namespace

template <typename Store>
void GenericEffect::processInputs(float** inputs, float** outputs, VstInt32 sampleFrames) {
    const float* inLeft = inputChannel(inputs, 0, cEffect.numInputs);
    const float* inRight = inputChannel(inputs, 1, cEffect.numInputs);
    // runAudioLoop delivers queued MIDI before it asks for frame 0, so the handlers have already
    // run when processSample sees the block's first frame.
    runAudioLoop<Store>(outputs, sampleFrames, [&](VstInt32 i) {
        return processSample(inLeft != nullptr ? inLeft[i] : 0.0f,
                             inRight != nullptr ? inRight[i] : 0.0f);
    });
}

void GenericEffect::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    processInputs<AccumulateStore>(inputs, outputs, sampleFrames);
}

void GenericEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    processInputs<ReplaceStore>(inputs, outputs, sampleFrames);
}

void GenericEffect::resume() {
    wantEvents(1);
    // The host interface's tempo is scaled by ten thousand: 1200000 becomes 120.0.
    hostTempo = static_cast<float>(static_cast<double>(tempoAt(0)) * 0.0001);
    if (!(hostTempo > 0.0f)) {
        hostTempo = kDefaultTempo;
    }
    hostSampleRate = getSampleRate();
    // A rate exactly at the floor is replaced too, and so is not-a-number, thanks to the negated
    // comparison.
    if (!(hostSampleRate > kLowestHostSampleRate)) {
        hostSampleRate = kDefaultSampleRate;
    }
}

bool GenericEffect::isBarStart() {
    // After a true answer the next 2048 calls end here without asking the host, so one bar start
    // is not reported again while the position still rounds to it.
    if (barHoldOff > 0) {
        --barHoldOff;
        return false;
    }
    const VstTimeInfo* time = getTimeInfo(kVstPpqPosValid | kVstBarsValid);
    if (time == nullptr) {
        return false;
    }
    const long long bar = hundredthsOf(time->barStartPos);
    const long long position = hundredthsOf(time->ppqPos);
    if (!(time->flags & kVstPpqPosValid) || !(time->flags & kVstBarsValid)) {
        return false;
    }
    if (bar != 0) {
        zeroBarSeen = false;
        // With the bar at 16.0, a position of 16.004 gives 1600 on both sides and matches, while
        // 16.013 gives 1601 and does not.
        if (position != bar) {
            return false;
        }
        barHoldOff = kBarHoldOffCalls;
        return true;
    }
    // A bar start of 0 gets a single look: the first call that sees it decides, even if the
    // position has already moved on. Only a bar start other than 0 clears the flag and allows
    // another look.
    if (zeroBarSeen) {
        return false;
    }
    zeroBarSeen = true;
    if (position != 0) {
        return false;
    }
    barHoldOff = kBarHoldOffCalls;
    return true;
}
