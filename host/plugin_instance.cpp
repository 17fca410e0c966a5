/*
 * Carries calls both ways between a host and one plug-in. Incoming callbacks arrive at the static
 * hostCallback, which finds the instance and lets answer reply from the responder or from the log,
 * hook and settings. Outgoing calls go through dispatch or the function pointers of the AEffect,
 * and do nothing while there is no effect. The effect's user field ties it to its instance; until
 * that is set, constructingInstance (create) or waitingHost (createHost, then adopt) stands in.
 */
#include "plugin_instance.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "vst_events.h"

namespace tbhost {

namespace {

// The instance whose entry point is running: callbacks made before the plug-in
// has an AEffect (the version question) carry no effect pointer.
thread_local PluginInstance* constructingInstance = nullptr;
// The newest host of createHost that has not adopted its object yet: the
// object's constructor calls back before the instance knows its effect.
std::atomic<PluginInstance*> waitingHost{nullptr};

// A text request carries no buffer length, so this has to exceed whatever a plug-in writes.
constexpr std::size_t kTextBufferSize = 256;

}  // namespace

// Counts in calls only, so it answers 0 for callbacks made while recordCalls was off.
int CallbackLog::count(VstInt32 opcode) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [opcode](const HostCall& c) {
        return c.opcode == opcode;
    }));
}

// Does not go through guardLog: a caller sharing the log with another thread must hold its lock
// here.
void CallbackLog::clear() { *this = CallbackLog(); }

PluginInstance::PluginInstance(HostSettings settings) : hostSettings(settings) {}

std::unique_ptr<PluginInstance> PluginInstance::create(const PluginLibrary& library,
                                                       HostSettings settings) {
    std::unique_ptr<PluginInstance> instance(new PluginInstance(settings));
    // Saved and put back so that a create nested inside an entry point on this thread leaves the
    // outer instance in place.
    PluginInstance* previous = constructingInstance;
    constructingInstance = instance.get();
    AEffect* effect = library.entryPoint()(&PluginInstance::hostCallback);
    constructingInstance = previous;
    // The instance has no aeffect yet, so dropping it here sends no effClose to the rejected
    // record.
    if (effect == nullptr || effect->magic != kEffectMagic) {
        return nullptr;
    }
    // From here callbacks carrying this effect find the instance on any thread;
    // constructingInstance worked only on the creating one.
    effect->user = instance.get();
    instance->aeffect = effect;
    return instance;
}

std::unique_ptr<PluginInstance> PluginInstance::createHost(HostSettings settings) {
    std::unique_ptr<PluginInstance> instance(new PluginInstance(settings));
    // Replaces a host still waiting, which then gets no more callbacks from unknown effects. The
    // pointer owns nothing; adopt and the destructor take it back.
    waitingHost.store(instance.get());
    return instance;
}

audioMasterCallback PluginInstance::callback() { return &PluginInstance::hostCallback; }

void PluginInstance::adopt(AEffect* effect) {
    PluginInstance* self = this;
    // Clears the slot only if it still names this host, so a newer waiting host keeps its place.
    // The exchange overwrites its first argument on failure, hence the local copy of this.
    waitingHost.compare_exchange_strong(self, nullptr);
    ownsEffect = false;
    aeffect = effect;
    if (effect != nullptr) {
        effect->user = this;
    }
}

PluginInstance::~PluginInstance() {
    PluginInstance* self = this;
    // A host destroyed before adopting must leave the slot, or a later callback would reach a dead
    // object.
    waitingHost.compare_exchange_strong(self, nullptr);
    // After an explicit close aeffect is null, so effClose is not sent twice.
    if (aeffect != nullptr && ownsEffect) {
        close();
    }
}

template <typename Change>
void PluginInstance::record(Change change) {
    if (guardLog) {
        // The wrapper refers to the local change, so guardLog must run it before returning and not
        // keep it.
        guardLog([&] { change(callbackLog); });
    } else {
        change(callbackLog);
    }
}

VstIntPtr TONEBIRD_VST_CALL PluginInstance::hostCallback(AEffect* effect, VstInt32 opcode,
                                                         VstInt32 index, VstIntPtr value,
                                                         void* ptr, float opt) {
    PluginInstance* instance = nullptr;
    // The effect's own link comes first. An effect whose user is still null, as during its
    // constructor, falls through to the thread's constructing instance and then to the newest
    // waiting host.
    if (effect != nullptr && effect->user != nullptr) {
        instance = static_cast<PluginInstance*>(effect->user);
    } else if (constructingInstance != nullptr) {
        instance = constructingInstance;
    } else {
        instance = waitingHost.load();
    }
    // With no instance to ask, the version question still gets 2400, since an entry point may give
    // up on 0.
    if (instance == nullptr) {
        return opcode == audioMasterVersion ? 2400 : 0;
    }
    return instance->answer(opcode, index, value, ptr, opt);
}

VstIntPtr PluginInstance::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt) {
    if (callbackResponder != nullptr) {
        return callbackResponder->respond(opcode, index, value, ptr, opt);
    }
    HostCall call{opcode, index, value, opt};
    if (hostSettings.recordCalls) {
        record([&](CallbackLog& log) { log.calls.push_back(call); });
    }
    // Runs after the call is logged and before the answer is chosen, so a hook that changes the
    // settings changes this very answer. If it calls the dispatcher, the plug-in may call back and
    // re-enter this method.
    if (onCallback) {
        onCallback(*this, call);
    }
    switch (opcode) {
        case audioMasterVersion:
            return hostSettings.version;
        case audioMasterAutomate:
            record([&](CallbackLog& log) { log.automations.emplace_back(index, opt); });
            return 0;
        case audioMasterWantMidi:
            return 1;
        case audioMasterGetTime:
            if (!hostSettings.timeInfoAvailable) {
                return 0;
            }
            // The plug-in receives a pointer, so the answer lives in a member that outlasts this
            // call. It holds until the next audioMasterGetTime overwrites it, and later edits to
            // the settings do not reach it.
            timeInfoAnswer = hostSettings.timeInfo;
            return reinterpret_cast<VstIntPtr>(&timeInfoAnswer);
        case audioMasterProcessEvents: {
            auto* events = static_cast<VstEvents*>(ptr);
            if (events == nullptr) {
                return 0;
            }
            for (VstInt32 i = 0; i < events->numEvents; ++i) {
                VstEvent* event = eventEntries(events)[i];
                // Must come before the copy below, which reads the entry as a whole VstMidiEvent.
                if (event == nullptr || event->type != kVstMidiType) {
                    continue;
                }
                record([&](CallbackLog& log) {
                    ++log.midiOutCount;
                    if (hostSettings.recordMidiOut) {
                        VstMidiEvent copy;
                        std::memcpy(&copy, event, sizeof(copy));
                        log.midiOut.push_back(copy);
                    }
                });
            }
            return 1;
        }
        case audioMasterTempoAt:
            if (hostSettings.tempoAtPosition) {
                return hostSettings.tempoAtPosition(value);
            }
            return hostSettings.tempoAt;
        case audioMasterGetSampleRate:
            // The cast drops any fraction of a hertz: 44100.5 is answered as 44100.
            return static_cast<VstIntPtr>(hostSettings.sampleRate);
        case audioMasterGetBlockSize:
            return hostSettings.blockSize;
        case audioMasterBeginEdit:
            record([&](CallbackLog& log) { log.beginEdits.push_back(index); });
            return 1;
        case audioMasterEndEdit:
            record([&](CallbackLog& log) { log.endEdits.push_back(index); });
            return 1;
        case audioMasterIdle:
        case audioMasterUpdateDisplay:
            return 1;
        default:
            return 0;
    }
}

// The null test lets the wrappers run on a closed or not yet adopted instance: numbers come back
// as 0 and texts empty.
VstIntPtr PluginInstance::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    if (aeffect == nullptr) {
        return 0;
    }
    return aeffect->dispatcher(aeffect, opcode, index, value, ptr, opt);
}

void PluginInstance::open() { dispatch(effOpen); }

void PluginInstance::close() {
    dispatch(effClose);
    // Cleared only after the call, because dispatch needs the pointer and the record is gone once
    // the plug-in has deleted itself.
    aeffect = nullptr;
}

void PluginInstance::setSampleRate(float rate) {
    // Stored before the dispatch, so a plug-in that asks for the rate while handling the change
    // hears the new one. setBlockSize keeps the same order.
    hostSettings.sampleRate = rate;
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

void PluginInstance::setBlockSize(VstInt32 size) {
    hostSettings.blockSize = size;
    dispatch(effSetBlockSize, 0, size);
}

void PluginInstance::resume() { dispatch(effMainsChanged, 0, 1); }

void PluginInstance::suspend() { dispatch(effMainsChanged, 0, 0); }

// The zero fill makes an unanswered request read as an empty string, and the forced last zero ends
// a text that fills the buffer, leaving at most 255 characters.
std::string PluginInstance::readText(VstInt32 opcode, VstInt32 index, VstIntPtr value) {
    char buffer[kTextBufferSize] = {};
    dispatch(opcode, index, value, buffer);
    buffer[kTextBufferSize - 1] = '\0';
    return buffer;
}

std::string PluginInstance::effectName() { return readText(effGetEffectName, 0); }

std::string PluginInstance::vendorString() { return readText(effGetVendorString, 0); }

std::string PluginInstance::productString() { return readText(effGetProductString, 0); }

std::string PluginInstance::programName() { return readText(effGetProgramName, 0); }

// Calls dispatch itself instead of readText because it needs the result, which tells a refused
// index from an empty name.
std::string PluginInstance::programNameIndexed(VstInt32 index, bool* answered) {
    char buffer[kTextBufferSize] = {};
    VstIntPtr result = dispatch(effGetProgramNameIndexed, index, 0, buffer);
    if (answered != nullptr) {
        *answered = result != 0;
    }
    buffer[kTextBufferSize - 1] = '\0';
    return buffer;
}

std::string PluginInstance::parameterName(VstInt32 index) {
    return readText(effGetParamName, index);
}

std::string PluginInstance::parameterLabel(VstInt32 index) {
    return readText(effGetParamLabel, index);
}

std::string PluginInstance::parameterDisplay(VstInt32 index) {
    return readText(effGetParamDisplay, index);
}

VstIntPtr PluginInstance::canDo(const std::string& text) {
    // The dispatcher takes a non-const pointer, so the plug-in gets a writable, zero-terminated
    // copy.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return dispatch(effCanDo, 0, 0, buffer.data());
}

VstInt32 PluginInstance::program() { return static_cast<VstInt32>(dispatch(effGetProgram)); }

void PluginInstance::setProgram(VstInt32 programIndex) {
    dispatch(effSetProgram, 0, programIndex);
}

float PluginInstance::getParameter(VstInt32 index) {
    return aeffect != nullptr ? aeffect->getParameter(aeffect, index) : 0.0f;
}

void PluginInstance::setParameter(VstInt32 index, float value) {
    if (aeffect != nullptr) {
        aeffect->setParameter(aeffect, index, value);
    }
}

VstIntPtr PluginInstance::sendEvents(const std::vector<VstMidiEvent>& events) {
    // The plug-in may write to the events without touching the caller's. Pointers are taken once
    // the copies are complete, as growth would move them, and they die with this call.
    std::vector<VstMidiEvent> copies(events);
    std::vector<VstEvent*> pointers;
    pointers.reserve(copies.size());
    for (VstMidiEvent& event : copies) {
        pointers.push_back(reinterpret_cast<VstEvent*>(&event));
    }
    return sendEventPointers(std::move(pointers));
}

VstIntPtr PluginInstance::sendEventPointers(std::vector<VstEvent*> events) {
    // Passed as the list's storage, so it has to live until the dispatcher returns.
    std::vector<unsigned char> block;
    VstEvents* list =
        layOutEventList(block, events.size(), [&](std::size_t i) { return events[i]; });
    return dispatch(effProcessEvents, 0, 0, list);
}

void PluginInstance::process(float** inputs, float** outputs, VstInt32 frames) {
    if (aeffect != nullptr) {
        aeffect->process(aeffect, inputs, outputs, frames);
    }
}

// In VST 2 this overwrites outputs, while process adds to what they hold. Without an effect both
// leave them untouched.
void PluginInstance::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    if (aeffect != nullptr) {
        aeffect->processReplacing(aeffect, inputs, outputs, frames);
    }
}

VstMidiEvent PluginInstance::midiEvent(unsigned char status, unsigned char data1,
                                       unsigned char data2, VstInt32 deltaFrames) {
    // The qualifier is needed: a bare midiEvent would name this member and recurse without end.
    return tbhost::midiEvent(status, data1, data2, deltaFrames);
}

}  // namespace tbhost
