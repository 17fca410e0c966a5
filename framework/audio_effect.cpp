/*
 * Carries host calls from a C function table into C++ virtual methods and sends the plug-in's own
 * calls back through the host's callback. The constructor fills the record with free functions
 * that recover the object from its object field and forward to it. Requests with an opcode reach
 * AudioEffectX::dispatcher first, which hands what it does not know to AudioEffect::dispatcher;
 * audio and parameter calls bypass both. Editor requests depend on editorOpen, which must match
 * whether a window is up. The record is a member of the object, so effClose ends the life of both.
 */
#include "audio_effect.h"

#include <cmath>
#include <cstring>

#include "aeff_editor.h"
#include "text_copy.h"

namespace {

// Gives null for a null record and for one whose object field effClose has cleared, so the
// functions below need a single test for both.
AudioEffect* objectOf(AEffect* effect) {
    return effect != nullptr ? static_cast<AudioEffect*>(effect->object) : nullptr;
}

VstIntPtr TONEBIRD_VST_CALL dispatchEffect(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                           VstIntPtr value, void* ptr, float opt) {
    AudioEffect* object = objectOf(effect);
    if (object == nullptr) {
        return 0;
    }
    // The object handles effClose itself before it is deleted, while its derived overrides can
    // still run. The field is cleared ahead of the delete so that a call arriving through the
    // record during destruction finds no object. The record lies inside the object, so it must not
    // be touched after the delete.
    if (opcode == effClose) {
        object->dispatcher(opcode, index, value, ptr, opt);
        effect->object = nullptr;
        delete object;
        return 1;
    }
    return object->dispatcher(opcode, index, value, ptr, opt);
}

void TONEBIRD_VST_CALL processAccumulating(AEffect* effect, float** inputs, float** outputs,
                                           VstInt32 sampleFrames) {
    if (AudioEffect* object = objectOf(effect)) {
        object->process(inputs, outputs, sampleFrames);
    }
}

void TONEBIRD_VST_CALL processReplacingGlue(AEffect* effect, float** inputs, float** outputs,
                                            VstInt32 sampleFrames) {
    if (AudioEffect* object = objectOf(effect)) {
        object->processReplacing(inputs, outputs, sampleFrames);
    }
}

// The interface's parameters run from 0 to 1. What a host sends is held to that
// range here, where it enters, so nothing behind it sees anything else; a value
// that is not a number changes nothing. The sign is read from the bits: a host
// that treats denormals as zero would let a negative one pass a comparison.
void TONEBIRD_VST_CALL setParameterGlue(AEffect* effect, VstInt32 index, float value) {
    AudioEffect* object = objectOf(effect);
    if (object == nullptr || std::isnan(value)) {
        return;
    }
    // For example, 1.7 and positive infinity become 1, while -0.3 and -0.0 become 0.
    object->setParameter(index, std::signbit(value) ? 0.0f : (value > 1.0f ? 1.0f : value));
}

float TONEBIRD_VST_CALL getParameterGlue(AEffect* effect, VstInt32 index) {
    AudioEffect* object = objectOf(effect);
    return object != nullptr ? object->getParameter(index) : 0.0f;
}

}  // namespace

// The counts are kept twice: in the record for the host to read, and in the host* members for the
// range checks in this class.
AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : audioMaster(master), hostNumPrograms(programs), hostNumParams(params) {
    // Zeroing comes first because the assignments below leave fields out: flags start empty,
    // initialDelay is 0 and processDoubleReplacing stays null.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffect;
    cEffect.process = processAccumulating;
    cEffect.setParameter = setParameterGlue;
    cEffect.getParameter = getParameterGlue;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    // One input, two outputs and the id below are starting values; a derived class replaces them
    // through setNumInputs, setNumOutputs and setUniqueID.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingGlue;
}

// The window closes before its editor is deleted. By now the derived part of the effect is gone,
// so an editor that calls back from close reaches only base methods; the effClose branch of the
// dispatcher closes the window earlier, and then this call does nothing.
AudioEffect::~AudioEffect() {
    closeEditorWindow();
    delete editor;
}

// The flag follows the pointer, so passing null also tells the host that there is no editor.
void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

// Other bits stay as they are: with flags at 1, setting 16 gives 17, and clearing 1 then leaves
// 16.
void AudioEffect::setFlag(VstInt32 flag, bool state) {
    if (state) {
        cEffect.flags |= flag;
    } else {
        cEffect.flags &= ~flag;
    }
}

// Without a host callback each request answers 0, which the wrappers below turn into false, null
// or a fallback.
VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt) {
    return audioMaster != nullptr ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

// An answer of 0, which also stands for a missing callback, is reported as version 1.
VstIntPtr AudioEffect::getMasterVersion() {
    VstIntPtr version = callHost(audioMasterVersion);
    return version != 0 ? version : 1;
}

void AudioEffect::setProgramName(char*) {}

void AudioEffect::getProgramName(char* name) { copyText(name, "", 0); }

void AudioEffect::setParameter(VstInt32, float) {}

float AudioEffect::getParameter(VstInt32) { return 0.0f; }

void AudioEffect::getParameterLabel(VstInt32, char* label) { copyText(label, "", 0); }

void AudioEffect::getParameterDisplay(VstInt32, char* text) { copyText(text, "", 0); }

void AudioEffect::getParameterName(VstInt32, char* text) { copyText(text, "", 0); }

// With 10 parameters, indices 0 to 9 pass and 10 does not.
bool AudioEffect::canParameterBeAutomated(VstInt32 index) {
    return index >= 0 && index < hostNumParams;
}

void AudioEffect::process(float**, float**, VstInt32) {}

void AudioEffect::processReplacing(float**, float**, VstInt32) {}

VstInt32 AudioEffect::getChunk(void**, bool) { return 0; }

VstInt32 AudioEffect::setChunk(void*, VstInt32, bool) { return 0; }

// This calls the virtual method directly and not through setParameterGlue, so the value is not
// clamped here and the caller must keep it within 0 to 1.
void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

// Safe to repeat: a second call finds editorOpen false. The flag drops before close runs, so a
// request that arrives from inside close cannot close the window twice or idle it.
void AudioEffect::closeEditorWindow() {
    if (editor != nullptr && editorOpen) {
        editorOpen = false;
        editor->close();
    }
}

VstIntPtr AudioEffect::dispatchEditorRequest(VstInt32 opcode, VstIntPtr, void* ptr) {
    if (editor == nullptr) {
        return 0;
    }
    switch (opcode) {
        case effEditGetRect:
            if (ptr == nullptr) {
                return 0;
            }
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        case effEditOpen:
            // Some hosts open twice without closing: the old window goes first.
            closeEditorWindow();
            // A failed open leaves the flag false, so later idle and close requests do not reach
            // the editor.
            editorOpen = editor->open(ptr);
            return editorOpen ? 1 : 0;
        case effEditClose:
            closeEditorWindow();
            return 1;
        case effEditIdle:
            if (editorOpen) {
                editor->idle();
            }
            // Idle answers 1 even with no window open; 0 is left for a missing editor.
            return 1;
        default:
            return 0;
    }
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    switch (opcode) {
        case effOpen:
            open();
            return 0;
        case effClose:
            // The window goes before the plug-in's own close, so the editor never outlasts what
            // close releases. Deleting the object is left to dispatchEffect.
            closeEditorWindow();
            close();
            return 1;
        case effSetProgram:
            // The comparison uses the full pointer width before the cast. On a 64-bit host
            // 4294967297 would otherwise narrow to program 1.
            if (value < hostNumPrograms) {
                setProgram(static_cast<VstInt32>(value));
            }
            return 0;
        case effGetProgram:
            return getProgram();
        case effSetProgramName:
            if (ptr != nullptr) {
                setProgramName(static_cast<char*>(ptr));
            }
            return 0;
        case effGetProgramName:
            if (ptr != nullptr) {
                getProgramName(static_cast<char*>(ptr));
            }
            return 0;
        case effGetParamLabel:
            if (ptr != nullptr) {
                getParameterLabel(index, static_cast<char*>(ptr));
            }
            return 0;
        case effGetParamDisplay:
            if (ptr != nullptr) {
                getParameterDisplay(index, static_cast<char*>(ptr));
            }
            return 0;
        case effGetParamName:
            if (ptr != nullptr) {
                getParameterName(index, static_cast<char*>(ptr));
            }
            return 0;
        case effSetSampleRate:
            // The rate travels in the float argument, the block size below in the integer one.
            setSampleRate(opt);
            return 0;
        case effSetBlockSize:
            setBlockSize(static_cast<VstInt32>(value));
            return 0;
        case effMainsChanged:
            if (value != 0) {
                resume();
            } else {
                suspend();
            }
            return 0;
        case effEditGetRect:
        case effEditOpen:
        case effEditClose:
        case effEditIdle:
            return dispatchEditorRequest(opcode, value, ptr);
        case effIdentify:
            return kEffectIdentify;
        case effGetChunk:
            // A nonzero index selects a single preset. Unlike the text requests, a null ptr is
            // passed on, so an override must check it.
            return getChunk(static_cast<void**>(ptr), index != 0);
        case effSetChunk:
            return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
        default:
            return 0;
    }
}

AudioEffectX::AudioEffectX(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : AudioEffect(master, programs, params) {}

// Cases listed here take precedence over the base class; an opcode in neither switch ends as 0.
VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    switch (opcode) {
        case effProcessEvents:
            return ptr != nullptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
        case effCanBeAutomated:
            return canParameterBeAutomated(index) ? 1 : 0;
        case effString2Parameter:
            return 0;
        case effGetNumProgramCategories:
            return 1;
        case effGetProgramNameIndexed:
            if (ptr == nullptr) {
                return 0;
            }
            // The arguments swap places: the request carries the category in value and the program
            // in index.
            return getProgramNameIndexed(static_cast<VstInt32>(value), index,
                                         static_cast<char*>(ptr))
                       ? 1
                       : 0;
        case effCopyProgram:
            return copyProgram(index) ? 1 : 0;
        case effConnectInput:
        case effConnectOutput:
            return 1;
        case effGetInputProperties:
            if (ptr == nullptr) {
                return 0;
            }
            return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
        case effGetOutputProperties:
            if (ptr == nullptr) {
                return 0;
            }
            return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
        case effGetPlugCategory:
            return getPlugCategory();
        case effSetBlockSizeAndSampleRate:
            // Block size is set before sample rate, so a setSampleRate override already sees the
            // new size.
            setBlockSize(static_cast<VstInt32>(value));
            setSampleRate(opt);
            return 0;
        case effSetBypass:
            return 0;
        case effGetEffectName:
            // The && binds tighter than the ?:, so a null buffer answers 0 without calling the
            // method; the two requests below work alike.
            return ptr != nullptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetVendorString:
            return ptr != nullptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetProductString:
            return ptr != nullptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetVendorVersion:
            return getVendorVersion();
        case effCanDo:
            return ptr != nullptr ? canDo(static_cast<char*>(ptr)) : 0;
        case effGetTailSize:
            return getGetTailSize();
        case effIdle:
            return 0;
        case effGetVstVersion:
            return getVstVersion();
        default:
            return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstInt32 AudioEffectX::processEvents(VstEvents*) { return 0; }

bool AudioEffectX::getProgramNameIndexed(VstInt32, VstInt32, char*) { return false; }

bool AudioEffectX::copyProgram(VstInt32) { return false; }

bool AudioEffectX::getInputProperties(VstInt32, VstPinProperties*) { return false; }

bool AudioEffectX::getOutputProperties(VstInt32, VstPinProperties*) { return false; }

VstInt32 AudioEffectX::getPlugCategory() { return kPlugCategUnknown; }

bool AudioEffectX::getEffectName(char*) { return false; }

bool AudioEffectX::getVendorString(char*) { return false; }

bool AudioEffectX::getProductString(char*) { return false; }

VstInt32 AudioEffectX::getVendorVersion() { return 0; }

VstInt32 AudioEffectX::canDo(char*) { return 0; }

VstInt32 AudioEffectX::getGetTailSize() { return 0; }

// The filter goes in the value argument, not in index; tempoAt and getTimeInfo pass theirs the
// same way.
bool AudioEffectX::wantEvents(VstInt32 filter) {
    return callHost(audioMasterWantMidi, 0, filter) != 0;
}

VstIntPtr AudioEffectX::tempoAt(VstInt32 position) {
    return callHost(audioMasterTempoAt, 0, position);
}

// The host returns an address as an integer. It is null when the host answers 0 or there is no
// callback, so callers must test it before reading.
VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
    return callHost(audioMasterProcessEvents, 0, 0, events) != 0;
}

// True only if the host answers nonzero, so false can also mean that it does not support the
// request.
bool AudioEffectX::beginEdit(VstInt32 index) {
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }

bool AudioEffectX::masterIdle() { return callHost(audioMasterIdle) != 0; }
