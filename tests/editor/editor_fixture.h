// A Tonebird plug-in built in the test with its editor, on the offscreen
// binding, hosted by the host library's in-process host, whose log keeps what
// the plug-in reports.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor_layout.h"
#include "frame.h"
#include "mouse_state.h"
#include "offscreen_window.h"
#include "plugin_instance.h"
#include "tonebird.h"
#include "tonebird_editor.h"
#include "tonebird_editor_factory.h"
#include "vst_abi.h"

namespace tbtest {

// Window positions (frame coordinates), from the editor's layout.
constexpr CPoint switchCentre(int position) { return editor_layout::octaveSwitchCentre(position); }
constexpr CPoint kAmpLengthKnobCentre = editor_layout::centreOf(editor_layout::kAmpLengthKnobRect);
constexpr CPoint kAboutClickPoint = editor_layout::centreOf(editor_layout::kAboutClickRect);
constexpr CPoint kAmpEnvelopeCorner = editor_layout::kAmpEnvelopeRect.topLeft();
constexpr CPoint kPitchEnvelopeCorner = editor_layout::kPitchEnvelopeRect.topLeft();

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        OffscreenWindow::install();
        makePlugin(createTonebirdEditor);
    }

    void TearDown() override {
        plugin.reset();
        host.reset();
        setPlatformWindowFactory(nullptr);
    }

    void makePlugin(Tonebird::EditorFactory factory) {
        plugin.reset();
        host = tbhost::PluginInstance::createHost();
        plugin = std::make_unique<Tonebird>(tbhost::PluginInstance::callback(), factory);
        host->adopt(plugin->getAeffect());
        editor = dynamic_cast<TonebirdEditor*>(plugin->getEditor());
        ASSERT_NE(editor, nullptr);
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr) {
        return plugin->dispatcher(opcode, index, value, ptr, 0.0f);
    }

    void openEditor() {
        ASSERT_EQ(dispatch(effEditOpen), 1);
        ASSERT_NE(editor->getFrame(), nullptr);
        idle();
    }
    void closeEditor() { dispatch(effEditClose); }
    void idle(int rounds = 1) {
        for (int i = 0; i < rounds; ++i) {
            dispatch(effEditIdle);
        }
    }
    void setProgram(VstInt32 program) { dispatch(effSetProgram, 0, program); }

    OffscreenWindow* window() const { return OffscreenWindow::of(editor->getFrame()); }

    // A left click (press; the button is up again when a control looks).
    void click(CPoint where) {
        window()->setPointer(where, 0);
        window()->pushPress(where, kLButton);
        idle();
    }

    // A left press at where, then the pointer at each of moves in turn, then
    // let go. States are read one per pass of a drag loop.
    void drag(CPoint where, const std::vector<CPoint>& moves) {
        std::vector<OffscreenWindow::PointerState> pointer;
        for (const CPoint& p : moves) {
            pointer.push_back({p, kLButton});
        }
        const CPoint last = moves.empty() ? where : moves.back();
        pointer.push_back({last, kLButton});
        pointer.push_back({last, 0});
        window()->setPointer(where, kLButton);
        window()->scriptPointer(pointer);
        window()->pushPress(where, kLButton);
        idle();
    }

    // Which switch is lit (position 0 = +2 at the top), -1 unless exactly one.
    int litSwitch() const {
        int lit = -1;
        for (int position = 0; position < TonebirdEditor::kOctaveSwitchCount; ++position) {
            const float value = editor->getOctaveSwitch(position)->getValue();
            if (value == 1.0f) {
                if (lit != -1) {
                    return -1;
                }
                lit = position;
            } else if (value != 0.0f) {
                return -1;
            }
        }
        return lit;
    }

    // What the plug-in reported to the host.
    tbhost::CallbackLog& reported() { return host->log(); }
    // The reports in order: "automate 2", "begin 2", "end 2".
    std::vector<std::string> reportOrder() const {
        std::vector<std::string> order;
        for (const tbhost::HostCall& call : host->log().calls) {
            const std::string index = std::to_string(call.index);
            if (call.opcode == audioMasterAutomate) order.push_back("automate " + index);
            if (call.opcode == audioMasterBeginEdit) order.push_back("begin " + index);
            if (call.opcode == audioMasterEndEdit) order.push_back("end " + index);
        }
        return order;
    }

    std::unique_ptr<tbhost::PluginInstance> host;  // made before the plug-in, gone after it
    std::unique_ptr<Tonebird> plugin;
    TonebirdEditor* editor = nullptr;
};

}  // namespace tbtest
