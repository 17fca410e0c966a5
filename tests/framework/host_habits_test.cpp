// Hosts do not all call in the order a plug-in would like. Each habit below is
// one a real host has; the plug-in must survive it under the sanitizers.
#include <gtest/gtest.h>

#include <vector>

#include "aeff_editor.h"
#include "generic_effect.h"
#include "hosted_effect.h"
#include "plugin_fixture.h"

namespace tbtest {
namespace {

using HostHabits = GenericPluginTest;

// Drives plug-ins through call orders that hosts really use: requests before open, close without
// resume, resizing while suspended, empty event lists and calls made from inside a callback. The
// first tests load the generic plug-in as a library and go through its host-side instance. The
// editor tests build an effect in the process, attach an editor that counts calls and send raw
// opcodes to the effect's dispatcher. There the host must exist before the effect, and effClose
// must be the last opcode sent.
TEST_F(HostHabits, RequestsBeforeOpen) {
    // Some hosts set rate and block size, identify and even process first.
    plugin->setSampleRate(48000.0f);
    plugin->setBlockSize(128);
    EXPECT_EQ(plugin->dispatch(effIdentify), 0x4E764566);
    EXPECT_EQ(plugin->effectName(), "Generic Effect Plugin");
    std::vector<float> in(128, 0.5f), out(128, 0.0f);
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out.data(), out.data()};
    plugin->processReplacing(inputs, outputs, 128);
    EXPECT_EQ(out[127], 0.5f);
    plugin->open();
    plugin->resume();
}

TEST_F(HostHabits, ScannerOpensAndClosesWithoutResume) {
    plugin->open();
    // Program names can be read after open alone; 7 is the last index of the bank of 8.
    EXPECT_EQ(plugin->programNameIndexed(7), "Preset 7");
    plugin->close();
    EXPECT_TRUE(plugin->isClosed());
}

TEST_F(HostHabits, BlockSizeChangeIsSuspendSetResume) {
    plugin->open();
    plugin->resume();
    plugin->suspend();
    plugin->setBlockSize(2048);
    plugin->resume();
    // The buffer starts at 1.0, so a zero in the last frame shows that the plug-in wrote silence
    // as far as the new block size and did not stop at an earlier one.
    std::vector<float> out(2048, 1.0f);
    float* outputs[2] = {out.data(), out.data()};
    plugin->processReplacing(nullptr, outputs, 2048);
    EXPECT_EQ(out[2047], 0.0f);
}

TEST_F(HostHabits, EventListsOfNoEventsEveryBlock) {
    for (int block = 0; block < 100; ++block) {
        EXPECT_EQ(plugin->sendEvents({}), 1);
    }
    // An empty list is still a list and is accepted with 1, while a null pointer in its place is
    // answered with 0.
    EXPECT_EQ(plugin->dispatch(effProcessEvents, 0, 0, nullptr), 0);
}

TEST_F(HostHabits, EditorRequestsWithoutAnEditor) {
    // The pointer starts as an unusable non-null address, so the test relies on the answer alone:
    // 0 tells the host that there is no rectangle to read.
    ERect* rect = reinterpret_cast<ERect*>(0x1);
    EXPECT_EQ(plugin->dispatch(effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(plugin->dispatch(effEditOpen, 0, 0, nullptr), 0);
    EXPECT_EQ(plugin->dispatch(effEditIdle), 0);
    EXPECT_EQ(plugin->dispatch(effEditClose), 0);
    EXPECT_EQ(plugin->dispatch(effEditGetRect, 0, 0, nullptr), 0);
}

TEST_F(HostHabits, CallsBackIntoTheDispatcherFromACallback) {
    // The MIDI echo happens inside processReplacing; the host asks for the
    // program and a parameter text and sets a parameter from its callback.
    std::vector<std::string> seen;
    // The lambda keeps a reference to the local vector, so the block must be processed before this
    // test returns. Each echoed list adds two strings, one before and one after the parameter is
    // set; the single note below therefore gives exactly two.
    plugin->onCallback = [&seen](tbhost::PluginInstance& p, const tbhost::HostCall& call) {
        if (call.opcode == audioMasterProcessEvents) {
            seen.push_back(p.programName() + "/" + std::to_string(p.program()));
            p.setParameter(1, 0.5f);
            seen.push_back(p.parameterDisplay(1));
        }
    };
    plugin->sendEvents({tbhost::PluginInstance::midiEvent(0x90, 60, 100)});
    std::vector<float> out(32);
    float* outputs[2] = {out.data(), out.data()};
    plugin->processReplacing(nullptr, outputs, 32);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "Preset 0/0");
    EXPECT_EQ(seen[1], "0.500000");
}

// An editor that counts what the glue asks of it.
struct EditorCounts {
    int opens = 0;
    int closes = 0;
    int idles = 0;
    int deletions = 0;
    int parameterCalls = 0;
};

// Counts a call and then passes open and close on to the base class, so that the base still does
// its own work. The counts live outside the editor because the destructor adds to them too, and
// the tests read them after the editor is gone.
class CountingEditor : public AEffEditor {
public:
    CountingEditor(AudioEffect* effect, EditorCounts& counts) : AEffEditor(effect), n(counts) {
        // The order is top, left, bottom, right, so this is an area 100 wide and 50 high.
        rect = ERect{0, 0, 50, 100};
    }
    ~CountingEditor() override { ++n.deletions; }
    bool getRect(ERect** r) override {
        *r = &rect;
        return true;
    }
    bool open(void* parent) override {
        ++n.opens;
        return AEffEditor::open(parent);
    }
    void close() override {
        ++n.closes;
        AEffEditor::close();
    }
    void idle() override { ++n.idles; }
    void setParameter(VstInt32, float) override { ++n.parameterCalls; }

private:
    EditorCounts& n;
    ERect rect;
};

// Owns the host but not the effect, which goes away only through effClose. The host is a member
// initializer, so it exists before the constructor body creates the effect and the effect's
// constructor can already call back.
class EditorLifecycle : public ::testing::Test {
protected:
    EditorLifecycle() {
        auto* object = new GenericEffect(tbhost::PluginInstance::callback(), 2, 2);
        // No pointer is kept here because the editor belongs to the effect, which deletes it when
        // it is closed.
        new CountingEditor(object, counts);
        effect = object->getAeffect();
        host->adopt(effect);
    }
    // Closes the effect unless a test already did, since a second effClose would go through a
    // freed record. The body runs before the members are destroyed, so the host and the counts are
    // still there for the closing calls.
    ~EditorLifecycle() override {
        if (!closed) {
            call(effClose);
        }
    }
    VstIntPtr call(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr) {
        if (opcode == effClose) {
            closed = true;  // the record goes with the object
        }
        return effect->dispatcher(effect, opcode, 0, value, ptr, 0.0f);
    }

    std::unique_ptr<tbhost::PluginInstance> host = tbhost::PluginInstance::createHost();
    EditorCounts counts;
    AEffect* effect = nullptr;
    bool closed = false;
};

TEST_F(EditorLifecycle, RectBeforeOpenAndFlag) {
    EXPECT_TRUE(effect->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    EXPECT_EQ(call(effEditGetRect, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 100);
    EXPECT_EQ(rect->bottom, 50);
}

TEST_F(EditorLifecycle, IdleAndCloseBeforeOpenDoNothing) {
    call(effEditIdle);
    call(effEditClose);
    EXPECT_EQ(counts.idles, 0);
    EXPECT_EQ(counts.closes, 0);
}

// The second open first closes the open window, giving two opens and one close. The idle call
// afterwards shows that the editor still counts as open.
TEST_F(EditorLifecycle, SecondOpenClosesTheFirstWindow) {
    int parent = 0;
    EXPECT_EQ(call(effEditOpen, 0, &parent), 1);
    EXPECT_EQ(call(effEditOpen, 0, &parent), 1);
    EXPECT_EQ(counts.opens, 2);
    EXPECT_EQ(counts.closes, 1);
    call(effEditIdle);
    EXPECT_EQ(counts.idles, 1);
}

TEST_F(EditorLifecycle, CloseTwiceClosesOnce) {
    int parent = 0;
    call(effEditOpen, 0, &parent);
    call(effEditClose);
    call(effEditClose);
    EXPECT_EQ(counts.closes, 1);
}

TEST_F(EditorLifecycle, EffectCloseWithTheEditorOpen) {
    int parent = 0;
    call(effEditOpen, 0, &parent);
    call(effClose);
    EXPECT_EQ(counts.closes, 1) << "the window is closed before the object goes";
    EXPECT_EQ(counts.deletions, 1) << "the editor is deleted once, with the effect";
}

TEST_F(EditorLifecycle, ParameterChangesReachTheEditor) {
    effect->setParameter(effect, 1, 0.25f);
    EXPECT_EQ(counts.parameterCalls, 1);
    call(effSetProgram, 1);
    // The effect was made with 2 parameters, so the program change adds two calls to the one from
    // the direct set: 1 + 2 = 3.
    EXPECT_EQ(counts.parameterCalls, 3) << "a program change sends every parameter";
}

}  // namespace
}  // namespace tbtest
