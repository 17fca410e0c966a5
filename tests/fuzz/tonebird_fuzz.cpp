// A coverage-guided fuzzer (libFuzzer) of the plug-in as a host drives it. The
// input is read as a sequence of host calls and events against one instance:
// each command starts with a byte that chooses it, then reads its arguments
// from the bytes that follow (missing bytes read as 0):
//
//   0 dispatcher: opcode (signed byte: 0..80, unknown and negative ones), index
//     (int32), value (int64), opt (float), ptr as the opcode takes it (a text
//     from the input for texts read; a buffer with canary bytes after the
//     interface's length for texts and records written; otherwise null, or with
//     an odd value a buffer of no bytes whose canaries must stay untouched)
//   1 setParameter: index (byte; above 127 a raw int32 follows), value (float bits)
//   2 processReplacing, 3 process: frames (uint16, at most 4096; 16384 in all)
//   4 processEvents: count (uint16, at most 1100), then per entry a kind byte
//     (MIDI, sysex, unknown type or a null entry) and its bytes
//   5 editor: open, close or idle
//   6 click (x, y, buttons, passes held, moves; two held presses in all) and
//     7 wheel, on the open editor
//   8 the host answers its next idle or automation by closing the editor
//   9 effClose, then a new instance from the entry point
//   10 the host's floating-point control state: flush denormals on or off
//   11 sample rate (float) and resume
//
// The plug-in is built in-process with its editor on the offscreen binding.
// Beyond the sanitizers the fuzzer checks after every call: the canaries are
// intact and written texts end within their length, the thread's MXCSR control
// bits are as the host set them, every parameter reads a number in 0..1, and
// every output sample is finite.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor_layout.h"
#include "frame.h"
#include "gui_editor.h"
#include "host_call_buffers.h"
#include "module_state.h"
#include "mouse_state.h"
#include "offscreen_window.h"
#include "plugin_factory.h"
#include "vst_abi.h"

namespace {

using tbtest::DispatcherArgument;
using tbtest::EventListBuffer;
using tbtest::PointerKind;
using tbtest::SysexEvent;

constexpr int kMaxFrames = 4096;
// Per input, so that each input runs in milliseconds: frames rendered, and
// presses that hold the button (a drag loop sleeps between its passes).
constexpr int kFrameBudget = 16384;
constexpr int kHeldPressBudget = 2;
constexpr int kMaxEvents = 1100;
constexpr float kOutputBound = 1.0e6f;
constexpr int kEditorWidth = editor_layout::kWindowWidth;
constexpr int kEditorHeight = editor_layout::kWindowHeight;

[[noreturn]] void fail(const char* what, long detail = 0) {
    std::fprintf(stderr, "tonebird_fuzz: %s (%ld)\n", what, detail);
    std::abort();
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool done() const { return position >= size; }
    uint8_t byte() { return position < size ? data[position++] : 0; }
    template <typename T>
    T read() {
        T value{};
        unsigned char bytes[sizeof(T)] = {};
        for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = byte();
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

struct Host {
    VstInt32 closeEditorOn = -1;
    unsigned controlState = 0;
    int framesLeft = kFrameBudget;
    int heldPressesLeft = kHeldPressBudget;
};

Host host;

VstIntPtr TONEBIRD_VST_CALL hostCallback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr,
                                         void*, float) {
    if (effect != nullptr && opcode == host.closeEditorOn) {
        host.closeEditorOn = -1;
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    }
    switch (opcode) {
        case audioMasterVersion:
            return 2400;
        case audioMasterGetSampleRate:
            return 44100;
        case audioMasterGetBlockSize:
            return 512;
        case audioMasterTempoAt:
            return 1200000;
        default:
            return 0;
    }
}

AEffect* newInstance() {
    outOfMemory = false;
    AudioEffect* object = createEffectInstance(hostCallback);
    if (object == nullptr || outOfMemory) fail("the entry point gave no instance");
    return object->getAeffect();
}

AudioEffect* objectOf(AEffect* effect) { return static_cast<AudioEffect*>(effect->object); }

void checkControlState(const char* after) {
    if (tbtest::floatControlState() != host.controlState) {
        std::fprintf(stderr, "after %s: ", after);
        fail("the floating-point control state changed",
             static_cast<long>(tbtest::floatControlState()));
    }
}

void checkParameters(AEffect* effect) {
    for (VstInt32 i = -1; i <= effect->numParams; ++i) {
        const float v = effect->getParameter(effect, i);
        if (!(v >= 0.0f && v <= 1.0f)) fail("a parameter reads outside 0..1", i);
    }
}

// A NUL-terminated text from the input: a length byte, then that many bytes.
std::vector<char> textFrom(Input& in) {
    std::vector<char> text(in.byte());
    for (char& c : text) c = static_cast<char>(in.byte());
    text.push_back('\0');
    return text;
}

void dispatch(AEffect*& effect, Input& in) {
    const VstInt32 opcode = static_cast<int8_t>(in.byte());
    const VstInt32 index = in.read<int32_t>();
    const VstIntPtr value = static_cast<VstIntPtr>(in.read<int64_t>());
    const float opt = in.read<float>();
    std::vector<char> text;
    if (tbtest::pointerFor(opcode).kind == PointerKind::kTextIn) text = textFrom(in);
    DispatcherArgument argument(opcode, text.data());
    // With an odd value, a buffer of nothing: it must stay untouched.
    if (value & 1) argument.useEmptyBuffer();
    void* ptr = argument.ptr();
    if (opcode == effEditOpen) ptr = nullptr;  // the parent window: none offscreen
    effect->dispatcher(effect, opcode, index, value, ptr, opt);
    checkControlState("dispatcher");
    if (opcode == effClose) {
        effect = newInstance();
        return;
    }
    if (!argument.buffer().canaryIntact()) {
        fail("a write past the interface's length, opcode", opcode);
    }
    if (!argument.writtenTextTerminated()) fail("a text without its NUL, opcode", opcode);
    const ERect* rect = argument.editorRect();
    if (rect != nullptr && (rect->right - rect->left != kEditorWidth)) fail("editor width");
}

void setParameter(AEffect* effect, Input& in) {
    const uint8_t first = in.byte();
    const VstInt32 index = first < 0x80 ? first % 16 : in.read<int32_t>();
    effect->setParameter(effect, index, in.read<float>());
    checkControlState("setParameter");
}

void render(AEffect* effect, Input& in, bool replacing) {
    int frames = in.read<uint16_t>() % (kMaxFrames + 1);
    frames = frames < host.framesLeft ? frames : host.framesLeft;
    host.framesLeft -= frames;
    std::vector<float> left(frames), right(frames);
    float* outputs[2] = {left.data(), right.data()};
    if (replacing) {
        effect->processReplacing(effect, nullptr, outputs, frames);
    } else {
        effect->process(effect, nullptr, outputs, frames);
    }
    checkControlState("process");
    for (int i = 0; i < frames; ++i) {
        if (!(std::fabs(left[i]) <= kOutputBound) || left[i] != right[i]) {
            fail("an output sample that is not finite and bounded, frame", i);
        }
    }
}

void sendEvents(AEffect* effect, Input& in) {
    const int count = in.read<uint16_t>() % (kMaxEvents + 1);
    std::vector<VstMidiEvent> midi(count);
    std::vector<SysexEvent> sysex(count);
    std::vector<VstEvent> unknown(count);
    char dump[4] = {char(0xF0), 0x7E, 0x00, char(0xF7)};
    std::vector<VstEvent*> entries(count);
    for (int e = 0; e < count; ++e) {
        const uint8_t kind = in.byte() % 8;
        if (kind < 5) {
            VstMidiEvent& m = midi[e];
            m.type = kVstMidiType;
            m.byteSize = sizeof(VstMidiEvent);
            m.deltaFrames = kind == 0 ? in.read<int32_t>() : in.byte();
            for (char& b : m.midiData) b = static_cast<char>(in.byte());
            entries[e] = reinterpret_cast<VstEvent*>(&m);
        } else if (kind == 5) {
            sysex[e] = {kVstSysExType, sizeof(SysexEvent), in.read<int32_t>(), 0, 4, 0, dump, 0};
            entries[e] = reinterpret_cast<VstEvent*>(&sysex[e]);
        } else if (kind == 6) {
            unknown[e].type = in.read<int32_t>();
            unknown[e].byteSize = in.read<int32_t>();
            entries[e] = &unknown[e];
        } else {
            entries[e] = nullptr;
        }
    }
    EventListBuffer list(entries);
    effect->dispatcher(effect, effProcessEvents, 0, 0, list.list(), 0.0f);
    checkControlState("processEvents");
}

AEffGUIEditor* editorOf(AEffect* effect) {
    return dynamic_cast<AEffGUIEditor*>(objectOf(effect)->getEditor());
}

void editorRequest(AEffect* effect, Input& in) {
    static const VstInt32 requests[] = {effEditOpen, effEditClose, effEditIdle, effEditIdle};
    effect->dispatcher(effect, requests[in.byte() % 4], 0, 0, nullptr, 0.0f);
    checkControlState("editor");
}

// A press on the open editor; the button stays held for a few passes of a
// drag loop while the pointer moves, then is let go.
void click(AEffect* effect, Input& in, bool wheel) {
    AEffGUIEditor* editor = editorOf(effect);
    OffscreenWindow* window = editor != nullptr ? OffscreenWindow::of(editor->getFrame()) : nullptr;
    const CPoint where(in.byte() * kEditorWidth / 256, in.byte() * kEditorHeight / 256);
    const long buttons = in.byte() & (kLButton | kRButton | kShift | kControl | kAlt);
    int held = in.byte() % 8;
    if (held > 0 && host.heldPressesLeft-- <= 0) held = 0;
    const CPoint step(static_cast<int8_t>(in.byte()) % 8, static_cast<int8_t>(in.byte()) % 8);
    if (window == nullptr) return;
    std::vector<OffscreenWindow::PointerState> script;
    CPoint p = where;
    for (int i = 0; i < held; ++i) {
        p = p + step;
        script.push_back({p, buttons});
    }
    script.push_back({p, 0});
    window->setPointer(where, buttons);
    window->scriptPointer(script);
    if (wheel) {
        window->pushWheel(where, static_cast<int8_t>(in.byte()) % 4, buttons);
    } else {
        window->pushPress(where, buttons);
    }
    effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
    checkControlState("click");
}

void closeOn(Input& in) {
    static const VstInt32 moments[] = {-1, audioMasterIdle, audioMasterAutomate,
                                       audioMasterBeginEdit};
    host.closeEditorOn = moments[in.byte() % 4];
}

void controlState(Input& in) {
    const unsigned base = 0x1F80;  // the default: every exception masked
    host.controlState = (in.byte() & 1) ? (base | tbtest::kFlushDenormalsBits) : base;
    tbtest::setFloatControlState(host.controlState);
    host.controlState = tbtest::floatControlState();
}

void sampleRate(AEffect* effect, Input& in) {
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, in.read<float>());
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    checkControlState("resume");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    OffscreenWindow::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host = Host();
    tbtest::setFloatControlState(0x1F80);
    host.controlState = tbtest::floatControlState();
    Input in(data, size);
    AEffect* effect = newInstance();
    checkControlState("the entry point");
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    while (!in.done()) {
        switch (in.byte() % 12) {
            case 0:
                dispatch(effect, in);
                break;
            case 1:
                setParameter(effect, in);
                break;
            case 2:
                render(effect, in, true);
                break;
            case 3:
                render(effect, in, false);
                break;
            case 4:
                sendEvents(effect, in);
                break;
            case 5:
                editorRequest(effect, in);
                break;
            case 6:
                click(effect, in, false);
                break;
            case 7:
                click(effect, in, true);
                break;
            case 8:
                closeOn(in);
                break;
            case 9:
                effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
                effect = newInstance();
                break;
            case 10:
                controlState(in);
                break;
            case 11:
                sampleRate(effect, in);
                break;
        }
        checkParameters(effect);
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    tbtest::setFloatControlState(0x1F80);
    return 0;
}
