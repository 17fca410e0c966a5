// An envelope control in an offscreen frame, placed as in the editor, with a
// listener and an editor that write what they are told into one log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_layout.h"
#include "envelope_control.h"
#include "frame.h"
#include "gui_editor.h"
#include "mouse_state.h"
#include "offscreen_window.h"

namespace tbtest {

// What reached the listener and the frame's editor, in order.
struct EnvelopeEvent {
    std::string what;  // "begin", "changed", "end", "modifier"
    long tag;
    float attack = 0.0f;
    float decay = 0.0f;
    float sustain = 0.0f;
    float release = 0.0f;
};

class RecordingListener : public CControlListener {
public:
    explicit RecordingListener(std::vector<EnvelopeEvent>& target) : log(target) {}

    void valueChanged(CDrawContext*, CControl* control) override {
        auto* envelope = dynamic_cast<EnvelopeControl*>(control);
        ASSERT_NE(envelope, nullptr);
        log.push_back({"changed", control->getTag(), envelope->getAttack(), envelope->getDecay(),
                       envelope->getSustain(), envelope->getRelease()});
    }

    long controlModifierClicked(CDrawContext*, CControl* control, long) override {
        log.push_back({"modifier", control->getTag()});
        return modifierAnswer;
    }

    long modifierAnswer = 0;

private:
    std::vector<EnvelopeEvent>& log;
};

// Takes the frame's edit brackets; no effect, no sleeping in drag loops.
class RecordingEditor : public AEffGUIEditor {
public:
    explicit RecordingEditor(std::vector<EnvelopeEvent>& target)
        : AEffGUIEditor(nullptr), log(target) {}

    bool beginEdit(VstInt32 index) override {
        log.push_back({"begin", index});
        return true;
    }
    bool endEdit(VstInt32 index) override {
        log.push_back({"end", index});
        return true;
    }

protected:
    void sleepMilliseconds(int) override {}

private:
    std::vector<EnvelopeEvent>& log;
};

// The editor's amplitude envelope, in a frame of the editor's size.
constexpr CRect kEnvelopeRect = editor_layout::kAmpEnvelopeRect;
constexpr CColor kBackColor = editor_layout::kAmpEnvelopeBackColor;
constexpr CColor kLineColor = editor_layout::kEnvelopeLineColor;
constexpr CRect kWindowRect(0, 0, editor_layout::kWindowWidth, editor_layout::kWindowHeight);
constexpr long kAttackTag = 1;
constexpr long kDecayTag = 2;
constexpr long kSustainTag = 3;
constexpr long kReleaseTag = 4;

class EnvelopeFixture : public ::testing::Test {
protected:
    void SetUp() override { OffscreenWindow::install(); }

    void TearDown() override {
        delete frame;
        frame = nullptr;
        setPlatformWindowFactory(nullptr);
    }

    // Builds the frame and an envelope control of the given size in it.
    EnvelopeControl* makeControl(const CRect& rect = kEnvelopeRect, CBitmap* handle = nullptr,
                                 CBitmap* background = nullptr) {
        frame = new CFrame(kWindowRect, nullptr, &editor);
        envelope = new EnvelopeControl(rect, &listener, kAttackTag, kDecayTag, kSustainTag,
                                       kReleaseTag, kBackColor, kLineColor, handle, background);
        frame->addView(envelope);
        window = OffscreenWindow::of(frame);
        return envelope;
    }

    // A press at where (frame coordinates) with buttons; afterwards the pointer
    // takes the states given, one per pass of a drag loop.
    void press(CPoint where, long buttons,
               const std::vector<OffscreenWindow::PointerState>& pointer) {
        window->setPointer(where, buttons);
        window->scriptPointer(pointer);
        frame->mouse(frame->getDrawContext(), where, buttons);
    }

    // A press at where, then a drag loop with one pass at the press and one at
    // each of moves, in order, before the button is let go.
    void drag(CPoint where, const std::vector<CPoint>& moves, long buttons = kLButton) {
        std::vector<OffscreenWindow::PointerState> pointer;
        for (const CPoint& p : moves) {
            pointer.push_back({p, kLButton});
        }
        // The pass at a point comes one read after the pointer got there.
        const CPoint last = moves.empty() ? where : moves.back();
        pointer.push_back({last, kLButton});
        pointer.push_back({last, 0});
        press(where, buttons, pointer);
    }

    // A point of the control (control coordinates) in frame coordinates.
    CPoint inFrame(CPoint p) const {
        return CPoint(p.x + envelope->getViewSize().left, p.y + envelope->getViewSize().top);
    }

    std::vector<EnvelopeEvent> log;
    RecordingListener listener{log};
    RecordingEditor editor{log};
    CFrame* frame = nullptr;
    EnvelopeControl* envelope = nullptr;
    OffscreenWindow* window = nullptr;
};

inline OffscreenWindow::PointerState held(CPoint where) { return {where, kLButton}; }
inline OffscreenWindow::PointerState letGo(CPoint where) { return {where, 0}; }

}  // namespace tbtest
