// A Tonebird plug-in built in the test with its editor, on the offscreen
// binding, and a host callback that records what the plug-in reports.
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
#include "tonebird.h"
#include "tonebird_editor.h"
#include "tonebird_editor_factory.h"
#include "vst_abi.h"

namespace tbtest {

struct HostRecord {
    std::vector<std::pair<VstInt32, float>> automations;
    std::vector<VstInt32> beginEdits;
    std::vector<VstInt32> endEdits;
    // Every report in order: "automate 2", "begin 2", "end 2".
    std::vector<std::string> order;

    void clear() { *this = HostRecord(); }

    static HostRecord*& current() {
        static HostRecord* record = nullptr;
        return record;
    }

    static VstIntPtr TONEBIRD_VST_CALL callback(AEffect*, VstInt32 opcode, VstInt32 index,
                                                VstIntPtr, void*, float opt) {
        HostRecord* record = current();
        switch (opcode) {
            case audioMasterVersion:
                return 2400;
            case audioMasterAutomate:
                if (record != nullptr) {
                    record->automations.emplace_back(index, opt);
                    record->order.push_back("automate " + std::to_string(index));
                }
                return 0;
            case audioMasterBeginEdit:
                if (record != nullptr) {
                    record->beginEdits.push_back(index);
                    record->order.push_back("begin " + std::to_string(index));
                }
                return 1;
            case audioMasterEndEdit:
                if (record != nullptr) {
                    record->endEdits.push_back(index);
                    record->order.push_back("end " + std::to_string(index));
                }
                return 1;
            default:
                return 0;
        }
    }
};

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
        HostRecord::current() = &host;
        makePlugin(createTonebirdEditor);
    }

    void TearDown() override {
        plugin.reset();
        HostRecord::current() = nullptr;
        setPlatformWindowFactory(nullptr);
    }

    void makePlugin(Tonebird::EditorFactory factory) {
        plugin.reset();
        plugin = std::make_unique<Tonebird>(&HostRecord::callback, factory);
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

    HostRecord host;
    std::unique_ptr<Tonebird> plugin;
    TonebirdEditor* editor = nullptr;
};

}  // namespace tbtest
