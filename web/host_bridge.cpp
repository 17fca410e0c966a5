// The page's host, its C side: the few things a script cannot do by itself
// with the module. It gives the plug-in a host callback that forwards every
// call to the page's script, builds the plug-in through its entry point, and
// lays out the host's own records (event lists, the time info) in the module's
// memory, so that the script needs no knowledge of their layout. The script
// calls the plug-in's dispatcher, processReplacing and parameter functions
// itself, through the module's function table.
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vst_abi.h"

#define TONEBIRD_WEB_EXPORT extern "C" __attribute__((used, visibility("default")))

extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

// Imported from the page: the host callback, answered by the script.
extern "C" __attribute__((import_module("env"), import_name("tonebird_host_callback"))) VstIntPtr
pageHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                 float opt);

namespace {

VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float opt) {
    return pageHostCallback(effect, opcode, index, value, ptr, opt);
}

// A host's list of MIDI events with room for `capacity` of them, allocated once.
struct EventList {
    int capacity = 0;
    VstEvents* list = nullptr;
    VstMidiEvent* records = nullptr;
};

VstTimeInfo timeInfo{};

}  // namespace

// A new instance of the plug-in, or null when its entry point gives none.
TONEBIRD_WEB_EXPORT AEffect* tonebird_web_create() { return VSTPluginMain(hostCallback); }

// An event list for up to `capacity` events (null when memory runs out).
TONEBIRD_WEB_EXPORT EventList* tonebird_web_event_list(int capacity) {
    if (capacity < 1) return nullptr;
    auto* events = new (std::nothrow) EventList;
    if (events == nullptr) return nullptr;
    // The record declares two entries; the list is laid out with `capacity`.
    const std::size_t size = sizeof(VstEvents) + sizeof(VstEvent*) * static_cast<std::size_t>(capacity);
    events->list = static_cast<VstEvents*>(std::calloc(1, size));
    events->records = new (std::nothrow) VstMidiEvent[capacity];
    if (events->list == nullptr || events->records == nullptr) {
        std::free(events->list);
        delete[] events->records;
        delete events;
        return nullptr;
    }
    events->capacity = capacity;
    for (int i = 0; i < capacity; ++i) {
        std::memset(&events->records[i], 0, sizeof(VstMidiEvent));
        events->records[i].type = kVstMidiType;
        events->records[i].byteSize = sizeof(VstMidiEvent);
        eventEntries(events->list)[i] = reinterpret_cast<VstEvent*>(&events->records[i]);
    }
    return events;
}

// Sets event `index` of the list: a MIDI message of up to three bytes at a frame.
TONEBIRD_WEB_EXPORT void tonebird_web_set_event(EventList* events, int index, int deltaFrames,
                                                int status, int data1, int data2) {
    if (events == nullptr || index < 0 || index >= events->capacity) return;
    VstMidiEvent& record = events->records[index];
    record.deltaFrames = deltaFrames;
    record.midiData[0] = static_cast<char>(status);
    record.midiData[1] = static_cast<char>(data1);
    record.midiData[2] = static_cast<char>(data2);
    record.midiData[3] = 0;
}

// The list with its first `count` events, for effProcessEvents.
TONEBIRD_WEB_EXPORT VstEvents* tonebird_web_events(EventList* events, int count) {
    if (events == nullptr) return nullptr;
    events->list->numEvents = count < 0 ? 0 : (count > events->capacity ? events->capacity : count);
    return events->list;
}

// The host's time info, for audioMasterGetTime: a transport at rest at the
// given frame, rate and tempo.
TONEBIRD_WEB_EXPORT VstTimeInfo* tonebird_web_time_info(double samplePos, double sampleRate,
                                                        double tempo) {
    timeInfo = VstTimeInfo{};
    timeInfo.samplePos = samplePos;
    timeInfo.sampleRate = sampleRate;
    timeInfo.tempo = tempo;
    timeInfo.ppqPos = samplePos / sampleRate * tempo / 60.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid;
    return &timeInfo;
}

// Memory the module uses: the bytes handed out by malloc and the top of its heap.
TONEBIRD_WEB_EXPORT std::uint32_t tonebird_web_heap_in_use() {
    return static_cast<std::uint32_t>(mallinfo().uordblks);
}
TONEBIRD_WEB_EXPORT std::uintptr_t tonebird_web_heap_top() {
    return reinterpret_cast<std::uintptr_t>(sbrk(0));
}
