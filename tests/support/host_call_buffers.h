// What a host hands the dispatcher in ptr for each opcode, as the interface
// defines it, and buffers that show a write past what the interface allows:
// canary bytes right after the allowed length. Used by the hostile-host suite
// and the fuzzer; needs nothing but the interface's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vst_abi.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace tbtest {

enum class PointerKind {
    kNone,      // the opcode takes no structure: null
    kTextOut,   // the plug-in writes a text of at most textLength characters and a NUL
    kTextIn,    // the plug-in reads a NUL-terminated text
    kRectOut,   // the address of an ERect* to fill
    kPinOut,    // a VstPinProperties to fill
    kEvents,    // a VstEvents list
    kChunkOut,  // the address of a void* to point at a chunk
    kChunkIn,   // value bytes of chunk data
};

struct OpcodePointer {
    PointerKind kind = PointerKind::kNone;
    int textLength = 0;  // characters, for kTextOut; the NUL follows them
};

inline OpcodePointer pointerFor(VstInt32 opcode) {
    switch (opcode) {
        case effSetProgramName:
        case effCanDo:
        case effString2Parameter:
            return {PointerKind::kTextIn, 0};
        case effGetProgramName:
        case effGetProgramNameIndexed:
            return {PointerKind::kTextOut, kVstMaxProgNameLen};
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName:
            return {PointerKind::kTextOut, kVstMaxParamStrLen};
        case effGetEffectName:
            return {PointerKind::kTextOut, kVstMaxEffectNameLen};
        case effGetVendorString:
            return {PointerKind::kTextOut, kVstMaxVendorStrLen};
        case effGetProductString:
            return {PointerKind::kTextOut, kVstMaxProductStrLen};
        case effEditGetRect:
            return {PointerKind::kRectOut, 0};
        case effGetInputProperties:
        case effGetOutputProperties:
            return {PointerKind::kPinOut, 0};
        case effProcessEvents:
            return {PointerKind::kEvents, 0};
        case effGetChunk:
            return {PointerKind::kChunkOut, 0};
        case effSetChunk:
            return {PointerKind::kChunkIn, 0};
        default:
            return {};
    }
}

// allowed bytes the plug-in may write, then canary bytes it must leave alone.
class CanaryBuffer {
public:
    static constexpr unsigned char kCanary = 0xA5;
    static constexpr std::size_t kCanaryBytes = 64;

    explicit CanaryBuffer(std::size_t allowedBytes)
        : allowed(allowedBytes), bytes(allowedBytes + kCanaryBytes, kCanary) {}

    void* data() { return bytes.data(); }
    char* text() { return reinterpret_cast<char*>(bytes.data()); }
    std::size_t allowedBytes() const { return allowed; }

    // The bytes after the allowed ones are as they were.
    bool canaryIntact() const {
        for (std::size_t i = allowed; i < bytes.size(); ++i) {
            if (bytes[i] != kCanary) return false;
        }
        return true;
    }
    // Untouched, or a NUL somewhere within the allowed bytes.
    bool untouchedOrTerminated() const {
        bool touched = false;
        for (std::size_t i = 0; i < allowed; ++i) {
            if (bytes[i] == '\0') return true;
            touched = touched || bytes[i] != kCanary;
        }
        return !touched;
    }

private:
    std::size_t allowed;
    std::vector<unsigned char> bytes;
};

// A VstEvents list of any length, laid out as hosts lay it out: the header
// then numEvents pointers, reached through a pointer to the first.
class EventListBuffer {
public:
    explicit EventListBuffer(const std::vector<VstEvent*>& events)
        : storage(sizeof(VstEvents) + sizeof(VstEvent*) * events.size()) {
        auto* list = reinterpret_cast<VstEvents*>(storage.data());
        list->numEvents = static_cast<VstInt32>(events.size());
        list->reserved = 0;
        VstEvent** entries = eventEntries(list);
        for (std::size_t i = 0; i < events.size(); ++i) entries[i] = events[i];
    }
    VstEvents* list() { return reinterpret_cast<VstEvents*>(storage.data()); }

private:
    std::vector<unsigned char> storage;
};

// The ptr of one dispatcher call as a host hands it for the opcode, with the
// storage behind it: a canary buffer for texts and records the plug-in writes
// (a text's length counts its characters; the NUL follows them), the caller's
// text for texts it reads, an ERect* or chunk pointer to fill, an empty event
// list; null where the opcode takes no structure. Points into itself, so it
// stays where it was made.
class DispatcherArgument {
public:
    // textToRead: the NUL-terminated text handed to opcodes that read one.
    DispatcherArgument(VstInt32 opcode, char* textToRead)
        : pointer(pointerFor(opcode)), canaries(0) {
        switch (pointer.kind) {
            case PointerKind::kTextOut:
                canaries = CanaryBuffer(static_cast<std::size_t>(pointer.textLength) + 1);
                address = canaries.data();
                break;
            case PointerKind::kPinOut:
                canaries = CanaryBuffer(sizeof(VstPinProperties));
                address = canaries.data();
                break;
            case PointerKind::kChunkIn:
                address = canaries.data();  // nothing may be read or written beyond it
                break;
            case PointerKind::kTextIn:
                address = textToRead;
                break;
            case PointerKind::kRectOut:
                address = &rect;
                break;
            case PointerKind::kChunkOut:
                address = &chunk;
                break;
            case PointerKind::kEvents:
                address = &noEvents;
                break;
            case PointerKind::kNone:
                break;
        }
    }
    DispatcherArgument(const DispatcherArgument&) = delete;
    DispatcherArgument& operator=(const DispatcherArgument&) = delete;

    void* ptr() const { return address; }
    // For an opcode that takes no structure: a buffer of no bytes instead of
    // null, which must stay untouched.
    void useEmptyBuffer() {
        if (pointer.kind == PointerKind::kNone) address = canaries.data();
    }
    const OpcodePointer& takes() const { return pointer; }
    const CanaryBuffer& buffer() const { return canaries; }
    // A text written is untouched or ends within its length; true for others.
    bool writtenTextTerminated() const {
        return pointer.kind != PointerKind::kTextOut || canaries.untouchedOrTerminated();
    }
    // The editor's rectangle the plug-in pointed at, or null.
    const ERect* editorRect() const { return rect; }

private:
    OpcodePointer pointer;
    CanaryBuffer canaries;
    ERect* rect = nullptr;
    void* chunk = nullptr;
    VstEvents noEvents{};
    void* address = nullptr;
};

// A system-exclusive event as the interface lays it out (its header is the
// VstEvent's), for lists that mix sysex in among MIDI events.
struct SysexEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr reserved1;
    char* sysexDump;
    VstIntPtr reserved2;
};

// The floating-point control state of the calling thread: MXCSR on x86 without
// its six sticky exception flags, which any arithmetic may raise; 0 elsewhere,
// where the check has nothing to compare.
inline unsigned floatControlState() {
#if defined(__x86_64__) || defined(__i386__)
    return _mm_getcsr() & ~0x3Fu;
#else
    return 0;
#endif
}

inline void setFloatControlState(unsigned state) {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(state);
#else
    (void)state;
#endif
}

// MXCSR with flush-to-zero and denormals-are-zero set, as some hosts run.
constexpr unsigned kFlushDenormalsBits = 0x8040;

}  // namespace tbtest
