// Every dispatcher opcode, the unknown and negative ones included, with index,
// value and opt at their extremes. ptr is what the opcode takes: a buffer with
// canary bytes right after the length the interface allows for each text and
// record the plug-in writes (a text's length counts its characters; the NUL
// follows them), a text to read, or null where the opcode takes no structure.
// Afterwards the instance still plays.
//
// No display: the editor opens without a window, as in a scanning host.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "editor_layout.h"
#include "stress_host.h"

namespace tbtest {
namespace {

const std::vector<VstInt32>& opcodes() {
    static const std::vector<VstInt32> list = [] {
        std::vector<VstInt32> all;
        for (VstInt32 op = -3; op <= 90; ++op) {
            if (op != effClose) all.push_back(op);
        }
        for (VstInt32 op : {INT_MIN, INT_MIN + 1, -1000, 1000, 0x10000, INT_MAX}) all.push_back(op);
        return all;
    }();
    return list;
}

const VstInt32 kIndices[] = {0, 1, -1, 11, 12, 7, INT_MIN, INT_MAX};
const VstIntPtr kValues[] = {0,
                             1,
                             -1,
                             8,
                             0x100000000LL,
                             std::numeric_limits<VstIntPtr>::min(),
                             std::numeric_limits<VstIntPtr>::max()};
const float kOpts[] = {0.0f,
                       1.0f,
                       -1.0f,
                       44100.0f,
                       std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(),
                       FLT_MAX,
                       std::numeric_limits<float>::denorm_min()};

std::vector<std::string> textsToRead() {
    return {"", "receiveVstMidiEvent", "sendVstEvents", std::string(1000, 'N'),
            std::string("\xff\xfe\x80 bytes", 9)};
}

class DispatcherStress : public ControlStates {
protected:
    void SetUp() override {
        ControlStates::SetUp();
        unsetenv("DISPLAY");
        library = loadTonebird();
        ASSERT_TRUE(library);
        plugin = std::make_unique<StressPlugin>(*library);
        ASSERT_TRUE(plugin->valid());
        plugin->startUp();
    }
    void TearDown() override {
        plugin.reset();
        library.reset();
        ControlStates::TearDown();
    }

    // One call with ptr as the opcode takes it; checks what came back.
    void call(VstInt32 opcode, VstInt32 index, VstIntPtr value, float opt, int variant) {
        std::string text;
        if (pointerFor(opcode).kind == PointerKind::kTextIn) {
            const std::vector<std::string> texts = textsToRead();
            text = texts[static_cast<size_t>(variant) % texts.size()];
        }
        DispatcherArgument argument(opcode, &text[0]);
        plugin->dispatch(opcode, index, value, argument.ptr(), opt);
        ASSERT_TRUE(argument.buffer().canaryIntact())
            << "opcode " << opcode << " wrote past " << argument.buffer().allowedBytes()
            << " bytes";
        ASSERT_TRUE(argument.writtenTextTerminated()) << "opcode " << opcode << ": no NUL";
        const ERect* rect = argument.editorRect();
        if (rect != nullptr) {
            ASSERT_EQ(rect->right - rect->left, editor_layout::kWindowWidth) << "opcode " << opcode;
        }
    }

    std::unique_ptr<tbhost::PluginLibrary> library;
    std::unique_ptr<StressPlugin> plugin;
};

TEST_P(DispatcherStress, EveryOpcodeWithExtremeArguments) {
    long calls = 0;
    int variant = 0;
    for (VstInt32 opcode : opcodes()) {
        for (VstInt32 index : kIndices) {
            for (VstIntPtr value : kValues) {
                for (float opt : kOpts) {
                    ASSERT_NO_FATAL_FAILURE(call(opcode, index, value, opt, variant++));
                    ++calls;
                }
            }
        }
    }
    // Still an instrument: plain settings (the sweep copied and renamed
    // programs at will), then a note that sustains.
    plugin->dispatch(effEditClose);
    for (VstInt32 i = 0; i < 12; ++i) {
        const float v = plugin->getParameter(i);
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << "parameter " << i << " reads " << v;
    }
    const float plain[12] = {0.5f, 0.1f, 0.1f, 0.5f, 0.1f, 0.2f,
                             0.1f, 0.1f, 0.5f, 0.1f, 0.2f, 0.0f};
    for (VstInt32 i = 0; i < 12; ++i) plugin->setParameter(i, plain[i]);
    plugin->startUp();
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 69, 127)});
    const std::vector<float> out = plugin->render(22050);
    EXPECT_TRUE(finiteWithin(out, 2.0f));
    float peak = 0.0f;
    for (float s : out) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.01f) << "the note is not heard";
    reportFigure("opcodes", static_cast<long>(opcodes().size()));
    reportFigure("dispatcher calls", calls);
}

// Null for every opcode, also where a structure is expected: a careless host.
TEST_P(DispatcherStress, NullPointerForEveryOpcode) {
    long calls = 0;
    for (VstInt32 opcode : opcodes()) {
        for (VstInt32 index : kIndices) {
            plugin->dispatch(opcode, index, 0, nullptr, 0.0f);
            ++calls;
        }
    }
    reportFigure("dispatcher calls with null", calls);
}

// effClose with the editor open, notes sounding and events still queued.
TEST_P(DispatcherStress, CloseWithEverythingUnderWay) {
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 60, 127)});
    plugin->render(512);
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 64, 127)});
    plugin->dispatch(effEditOpen);
    plugin->dispatch(effEditIdle);
    plugin->close();
    EXPECT_FALSE(plugin->valid());
}

INSTANTIATE_TEST_SUITE_P(Hosts, DispatcherStress, ::testing::Values(0u, kFlushDenormalsBits),
                         controlStateName);

}  // namespace
}  // namespace tbtest
