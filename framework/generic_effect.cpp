#include "generic_effect.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "aeff_editor.h"
#include "module_state.h"
#include "text_copy.h"

namespace {

constexpr float kDefaultTempo = 125.0f;
constexpr float kDefaultSampleRate = 44100.0f;
constexpr float kLowestSampleRate = 11025.0f;  // at or below: not believed
constexpr int kBarHoldOffCalls = 2048;
constexpr int kPinNumber = 1;
constexpr int kPluginTailSize = 1;

const char* const kSupportedCanDos[] = {
    "sendVstEvents", "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
    "receiveVstTimeInfo",
};

enum MidiStatus : int {
    kNoteOff = 0x80,
    kNoteOn = 0x90,
    kPolyAftertouch = 0xA0,
    kControlChange = 0xB0,
    kProgramChange = 0xC0,
    kChannelAftertouch = 0xD0,
    kPitchBend = 0xE0,
};

void resetMidiRecord(VstMidiEvent& record) {
    std::memset(&record, 0, sizeof(record));
    record.type = kVstMidiType;
    record.byteSize = sizeof(VstMidiEvent);
    record.deltaFrames = kFreeMidiEvent;
    record.reserved1 = kMidiRecordMark;
}

void initialiseEntries(ParamEntry* entries, int count) {
    for (int i = 0; i < count; ++i) {
        entries[i].value = 0.0f;
        entries[i].controller = defaultController(i);
    }
}

// A host position in hundredths, cut toward zero. Values no integer can hold
// (or not a number) read as 0 rather than overflowing the conversion.
long long hundredthsOf(double position) {
    const double scaled = position * 100.0;
    if (!(scaled > -9.0e18 && scaled < 9.0e18)) {
        return 0;
    }
    return static_cast<long long>(scaled);
}

}  // namespace

int defaultController(int parameterIndex) {
    return parameterIndex + 1 < kHighestController ? parameterIndex + 1 : kHighestController;
}

EffectProgram::~EffectProgram() { delete[] values; }

bool EffectProgram::initialise(int numParams) {
    delete[] values;
    values = new (std::nothrow) ParamEntry[numParams > 0 ? numParams : 1];
    if (values == nullptr) {
        return false;
    }
    initialiseEntries(values, numParams);
    copyText(name, "Init", kProgramNameSize - 1);
    return true;
}

void displayFloat(float value, char* text) {
    std::snprintf(text, kVstMaxParamStrLen + 1, "%.3f", static_cast<double>(value));
}

void float2string(float value, char* text) {
    // Whole digits first, then as many decimals as the text has room for.
    char whole[64];
    int wholeLength = std::snprintf(whole, sizeof(whole), "%.0f", static_cast<double>(value));
    int decimals = kVstMaxParamStrLen - wholeLength - 1;
    if (decimals < 0) {
        decimals = 0;
    }
    std::snprintf(text, kVstMaxParamStrLen + 1, "%.*f", decimals, static_cast<double>(value));
}

GenericEffect::GenericEffect(audioMasterCallback audioMaster, int programCount, int parameterCount)
    : AudioEffectX(audioMaster, programCount, parameterCount) {
    // Virtual calls made here reach this class's own versions: the framework
    // defaults are in place before a concrete plug-in applies its own.
    setupPlugin(programCount, parameterCount);
    if (!allocateStorage(programCount, parameterCount)) {
        outOfMemory = true;
        numPrograms = 0;
        numParams = 0;
        return;
    }
    curProgram = 0;
    setProgram(0);
}

bool GenericEffect::allocateStorage(int programCount, int parameterCount) {
    midiEvents = new (std::nothrow) VstMidiEvent[kNumMidiEvents];
    midiOutList = new (std::nothrow) VstEvents;
    if (midiEvents == nullptr || midiOutList == nullptr) {
        return false;
    }
    for (int i = 0; i < kNumMidiEvents; ++i) {
        resetMidiRecord(midiEvents[i]);
    }
    std::memset(midiOutList, 0, sizeof(*midiOutList));
    midiOutList->numEvents = 1;
    midiOutList->events[0] = reinterpret_cast<VstEvent*>(&midiEvents[kMidiOutRecord]);
    pendingMidiCount = 0;

    int entryCount = parameterCount > 0 ? parameterCount : 1;
    currentValues = new (std::nothrow) ParamEntry[entryCount];
    programs = new (std::nothrow) EffectProgram[programCount > 0 ? programCount : 1];
    if (currentValues == nullptr || programs == nullptr) {
        return false;
    }
    initialiseEntries(currentValues, parameterCount);
    for (int p = 0; p < programCount; ++p) {
        if (!programs[p].initialise(parameterCount)) {
            return false;
        }
        std::snprintf(programs[p].name, kProgramNameSize, "Preset %d", p);
    }
    return true;
}

GenericEffect::~GenericEffect() {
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
    return -1;
}

bool GenericEffect::writePinLabel(VstInt32 index, VstPinProperties* properties,
                                  const char* leftFormat, const char* rightFormat) {
    if (index != 0 && index != 1) {
        return false;
    }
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

// Programs and parameters

void GenericEffect::setProgram(VstInt32 program) {
    if (!isProgramIndex(program)) {
        return;
    }
    curProgram = program;
    for (int i = 0; i < numParams; ++i) {
        setParameter(i, programs[program].values[i].value.load());
    }
}

void GenericEffect::setProgramName(char* name) {
    const VstInt32 program = curProgram;
    if (isProgramIndex(program)) {
        copyText(programs[program].name, name, kProgramNameSize - 1);
    }
}

void GenericEffect::getProgramName(char* name) {
    const VstInt32 program = curProgram;
    copyText(name, isProgramIndex(program) ? programs[program].name : "", kVstMaxProgNameLen);
}

bool GenericEffect::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
    if (!isProgramIndex(index)) {
        return false;
    }
    copyText(text, programs[index].name, kVstMaxProgNameLen);
    return true;
}

bool GenericEffect::copyProgram(VstInt32 destination) {
    const VstInt32 program = curProgram;
    if (!isProgramIndex(destination) || !isProgramIndex(program)) {
        return false;
    }
    const EffectProgram& source = programs[program];
    EffectProgram& target = programs[destination];
    for (int i = 0; i < numParams; ++i) {
        target.values[i].value = source.values[i].value.load();
        target.values[i].controller = source.values[i].controller;
    }
    std::memcpy(target.name, source.name, kProgramNameSize);
    return true;
}

void GenericEffect::setParameter(VstInt32 index, float value) {
    if (!isParameterIndex(index)) {
        return;
    }
    currentValues[index].value = value;
    programs[curProgram.load(std::memory_order_relaxed)].values[index].value = value;
    if (editor != nullptr) {
        editor->postUpdate();
        editor->setParameter(index, value);
    }
}

float GenericEffect::getParameter(VstInt32 index) {
    return isParameterIndex(index) ? currentValues[index].value.load() : 0.0f;
}

int GenericEffect::getNumParams() { return numParams; }

void GenericEffect::getParameterName(VstInt32 index, char* text) {
    if (isParameterIndex(index)) {
        char name[32];
        std::snprintf(name, sizeof(name), "Param %d", static_cast<int>(index));
        copyText(text, name, kVstMaxParamStrLen);
    }
}

void GenericEffect::getParameterLabel(VstInt32, char* label) {
    copyText(label, " ", kVstMaxParamStrLen);
}

void GenericEffect::getParameterDisplay(VstInt32 index, char* text) {
    if (isParameterIndex(index)) {
        float2string(currentValues[index].value.load(), text);
    }
}

void GenericEffect::displayOnOff(float value, char* text) {
    copyText(text, value >= 0.5f ? "   On   " : "   Off  ", kVstMaxParamStrLen);
}

// MIDI input

VstInt32 GenericEffect::processEvents(VstEvents* events) {
    if (midiEvents == nullptr) {
        return 1;
    }
    // The record declares two entries; a host's list has numEvents of them
    // laid out from the first on, so they are reached through a pointer to it.
    VstEvent* const* const entries = &events->events[0];
    for (VstInt32 e = 0; e < events->numEvents; ++e) {
        const VstEvent* event = entries[e];
        if (event == nullptr || event->type != kVstMidiType) {
            continue;
        }
        int record = 1;
        while (record < kNumMidiEvents && midiEvents[record].deltaFrames != kFreeMidiEvent) {
            ++record;
        }
        if (record == kNumMidiEvents) {
            continue;  // queue full: dropped, never grown
        }
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        VstMidiEvent& slot = midiEvents[record];
        ++pendingMidiCount;
        slot.type = midi->type;
        slot.byteSize = midi->byteSize;
        slot.deltaFrames = midi->deltaFrames;
        slot.flags = midi->flags;
        slot.noteLength = midi->noteLength;
        slot.noteOffset = midi->noteOffset;
        std::memcpy(slot.midiData, midi->midiData, sizeof(slot.midiData));
        slot.detune = midi->detune;
        slot.noteOffVelocity = midi->noteOffVelocity;
        slot.reserved2 = midi->reserved2;
        slot.reserved1 = kMidiRecordMark;
        if (slot.deltaFrames == kFreeMidiEvent) {
            // A host's offset of -99 must not make the record look free.
            slot.deltaFrames = 0;
        }
    }
    return 1;
}

void GenericEffect::dispatchMidiQueue(int) {
    for (int record = 1; record < kNumMidiEvents; ++record) {
        if (--pendingMidiCount < 0) {
            pendingMidiCount = 0;
            break;
        }
        VstMidiEvent& event = midiEvents[record];
        const int status = static_cast<unsigned char>(event.midiData[0]);
        const int channel = status & 0x0F;
        const int data1 = static_cast<unsigned char>(event.midiData[1]) & 0x7F;
        const int data2 = static_cast<unsigned char>(event.midiData[2]) & 0x7F;
        const int delta = event.deltaFrames;
        switch (status & 0xF0) {
            case kNoteOff:
                noteOff(channel, data1, data2, delta);
                break;
            case kNoteOn:
                if (data2 > 0) {
                    noteOn(channel, data1, data2, delta);
                } else {
                    noteOff(channel, data1, 0, delta);
                }
                break;
            case kPolyAftertouch:
                polyAftertouch(channel, data1, data2, delta);
                break;
            case kControlChange:
                controlChange(channel, data1, data2, delta);
                break;
            case kProgramChange:
                programChange(channel, data1, delta);
                break;
            case kChannelAftertouch:
                channelAftertouch(channel, data1, delta);
                break;
            case kPitchBend:
                pitchBend(channel, data1, data2, delta);
                break;
            default:
                break;  // system messages and stray data bytes reach no handler
        }
        event.deltaFrames = kFreeMidiEvent;
    }
}

// MIDI output

void GenericEffect::sendMidiToHost(int status, int data1, int data2, int deltaFrames) {
    VstMidiEvent& out = midiEvents[kMidiOutRecord];
    out.midiData[0] = static_cast<char>(status);
    out.midiData[1] = static_cast<char>(data1);
    out.midiData[2] = static_cast<char>(data2);
    out.deltaFrames = deltaFrames;
    sendVstEventsToHost(midiOutList);
}

void GenericEffect::noteOn(int channel, int note, int velocity, int deltaFrames) {
    sendMidiToHost(kNoteOn + channel, note, velocity, deltaFrames);
}

void GenericEffect::noteOff(int channel, int note, int velocity, int deltaFrames) {
    sendMidiToHost(kNoteOff + channel, note, velocity, deltaFrames);
}

void GenericEffect::polyAftertouch(int channel, int note, int pressure, int deltaFrames) {
    sendMidiToHost(kPolyAftertouch + channel, note, pressure, deltaFrames);
}

void GenericEffect::controlChange(int channel, int controller, int value, int deltaFrames) {
    sendMidiToHost(kControlChange + channel, controller, value, deltaFrames);
}

void GenericEffect::programChange(int channel, int program, int deltaFrames) {
    sendMidiToHost(kProgramChange + channel, program, 0, deltaFrames);
}

void GenericEffect::channelAftertouch(int channel, int pressure, int deltaFrames) {
    sendMidiToHost(kChannelAftertouch + channel, pressure, 0, deltaFrames);
}

void GenericEffect::pitchBend(int channel, int lsb, int msb, int deltaFrames) {
    sendMidiToHost(kPitchBend + channel, lsb, msb, deltaFrames);
}

// Audio loop

StereoSample GenericEffect::processSample(float inLeft, float inRight) {
    return StereoSample{inLeft, inRight};
}

namespace {

// An input channel the host did not give reads as silence.
const float* inputChannel(float** inputs, int channel, int numInputs) {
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
    hostTempo = static_cast<float>(static_cast<double>(tempoAt(0)) * 0.0001);
    if (!(hostTempo > 0.0f)) {
        hostTempo = kDefaultTempo;
    }
    hostSampleRate = getSampleRate();
    if (!(hostSampleRate > kLowestSampleRate)) {
        hostSampleRate = kDefaultSampleRate;
    }
}

bool GenericEffect::isBarStart() {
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
        if (position != bar) {
            return false;
        }
        barHoldOff = kBarHoldOffCalls;
        return true;
    }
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
