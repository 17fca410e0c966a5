// The host closes the editor from inside a drag: every knob and every envelope
// handle, with the close answering the drag loop's host idle or the automation
// the loop reports. The loop must stop without touching the deleted window,
// the edit it began must still end, and the editor must open and drag again.
// Headless: the editor's own frame on the offscreen binding, driven through
// effEditIdle as a host drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "envelope_control.h"

namespace {

using tbtest::EditorFixture;

// The host answers one callback, the first with the given opcode, by closing
// the editor (effEditClose from inside the callback, as hosts may); order()
// is the fixture's report order with "close" where that happened.
class ClosingHost : public EditorFixture {
protected:
    void closeEditorOn(VstInt32 opcode) {
        closedAt = -1;
        host->onCallback = [this, opcode](tbhost::PluginInstance& instance,
                                          const tbhost::HostCall& call) {
            if (closedAt < 0 && call.opcode == opcode) {
                closedAt = static_cast<long>(reportOrder().size());
                instance.dispatch(effEditClose);
            }
        };
    }
    void clearReports() {
        reported().clear();
        closedAt = -1;
        host->onCallback = nullptr;
    }
    std::vector<std::string> order() const {
        std::vector<std::string> reports = reportOrder();
        if (closedAt >= 0) {
            reports.insert(reports.begin() + closedAt, "close");
        }
        return reports;
    }
    const std::vector<VstInt32>& beginEdits() { return reported().beginEdits; }
    const std::vector<VstInt32>& endEdits() { return reported().endEdits; }

    long closedAt = -1;
};

struct DragTarget {
    const char* name;
    VstInt32 tag;
    // Where the press lands, read from the open editor.
    std::function<CPoint(const TonebirdEditor&)> press;
    // The sustain a decay or release handle moves too (an edit of its own,
    // inside the handle's), or -1.
    VstInt32 sustain = -1;

    // The edits begun, in order, and ended, in order.
    std::vector<VstInt32> begun() const {
        return sustain < 0 ? std::vector<VstInt32>{tag} : std::vector<VstInt32>{tag, sustain};
    }
    std::vector<VstInt32> ended() const {
        return sustain < 0 ? std::vector<VstInt32>{tag} : std::vector<VstInt32>{sustain, tag};
    }
};

CPoint knobCentre(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

CPoint ampHandle(const TonebirdEditor& e, CPoint (EnvelopeControl::*point)() const) {
    return (e.getAmpEnvelope()->*point)() + tbtest::kAmpEnvelopeCorner;
}
CPoint pitchHandle(const TonebirdEditor& e, CPoint (EnvelopeControl::*point)() const) {
    return (e.getPitchEnvelope()->*point)() + tbtest::kPitchEnvelopeCorner;
}

const std::vector<DragTarget>& dragTargets() {
    static const std::vector<DragTarget> targets = {
        {"amplitude length knob", kAmpLength,
         [](const TonebirdEditor&) { return knobCentre(CRect(89, 62, 131, 104)); }},
        {"pitch length knob", kPitchLength,
         [](const TonebirdEditor&) { return knobCentre(CRect(28, 172, 70, 214)); }},
        {"pitch depth knob", kPitchDepth,
         [](const TonebirdEditor&) { return knobCentre(CRect(90, 172, 132, 214)); }},
        {"amplitude attack handle", kAmpAttack,
         [](const TonebirdEditor& e) { return ampHandle(e, &EnvelopeControl::getAttackPoint); }},
        {"amplitude decay handle", kAmpDecay,
         [](const TonebirdEditor& e) { return ampHandle(e, &EnvelopeControl::getDecayPoint); },
         kAmpSustain},
        {"amplitude release handle", kAmpRelease,
         [](const TonebirdEditor& e) { return ampHandle(e, &EnvelopeControl::getReleasePoint); },
         kAmpSustain},
        {"pitch attack handle", kPitchAttack,
         [](const TonebirdEditor& e) { return pitchHandle(e, &EnvelopeControl::getAttackPoint); }},
        {"pitch decay handle", kPitchDecay,
         [](const TonebirdEditor& e) { return pitchHandle(e, &EnvelopeControl::getDecayPoint); },
         kPitchSustain},
        {"pitch release handle", kPitchRelease,
         [](const TonebirdEditor& e) { return pitchHandle(e, &EnvelopeControl::getReleasePoint); },
         kPitchSustain},
    };
    return targets;
}

struct CloseMoment {
    const char* name;
    VstInt32 opcode;  // the callback the host answers by closing the editor
};

struct DragClose {
    DragTarget target;
    CloseMoment moment;
};

void PrintTo(const DragClose& c, std::ostream* out) {
    *out << c.target.name << ", closed on " << c.moment.name;
}

std::vector<DragClose> dragCloses() {
    std::vector<DragClose> cases;
    for (const CloseMoment& moment : {CloseMoment{"host idle", audioMasterIdle},
                                      CloseMoment{"automation", audioMasterAutomate}}) {
        for (const DragTarget& target : dragTargets()) {
            cases.push_back({target, moment});
        }
    }
    return cases;
}

class DragCloseTest : public ClosingHost, public ::testing::WithParamInterface<DragClose> {
protected:
    void SetUp() override {
        ClosingHost::SetUp();
        // Handles well apart, so that each press takes the handle it aims at.
        for (VstInt32 first : {kAmpAttack, kPitchAttack}) {
            plugin->setParameter(first, 0.2f);
            plugin->setParameter(first + 1, 0.2f);
            plugin->setParameter(first + 2, 0.5f);
            plugin->setParameter(first + 3, 0.2f);
        }
        plugin->setParameter(kPitchDepth, 0.5f);
    }

    // A press at where, then the pointer one pixel up and right per pass for
    // as long as the loop keeps polling, with the button held: long enough
    // (about 1.6 s of 4 ms passes) that host idle comes, but bounded.
    void pressAndHold(CPoint where) {
        std::vector<OffscreenWindow::PointerState> pointer;
        for (int i = 1; i <= 400; ++i) {
            pointer.push_back({where + CPoint(i % 20, -(i % 20)), kLButton});
        }
        pointer.push_back({where, 0});
        window()->setPointer(where, kLButton);
        window()->scriptPointer(pointer);
        window()->pushPress(where, kLButton);
        idle();
    }

    // The reports after the host's close.
    std::vector<std::string> afterClose() const {
        const std::vector<std::string> reports = order();
        auto closed = std::find(reports.begin(), reports.end(), "close");
        return closed == reports.end() ? std::vector<std::string>()
                                       : std::vector<std::string>(closed + 1, reports.end());
    }
};

TEST_P(DragCloseTest, LoopStopsAndTheEditEnds) {
    const DragClose& c = GetParam();
    const std::string tag = std::to_string(c.target.tag);
    openEditor();
    clearReports();
    closeEditorOn(c.moment.opcode);

    pressAndHold(c.target.press(*editor));

    EXPECT_EQ(editor->getFrame(), nullptr) << "the host's close did not close the window";
    ASSERT_FALSE(order().empty());
    EXPECT_EQ(order().front(), "begin " + tag);
    EXPECT_EQ(order().back(), "end " + tag);
    const std::vector<std::string> reports = order();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "close"), 1);
    EXPECT_EQ(beginEdits(), c.target.begun());
    EXPECT_EQ(endEdits(), c.target.ended());
    // Nothing is reported after the close but the rest of the change under
    // way (a decay or release drag reports the sustain with its time) and the
    // ends of the edits: the loop made no further pass.
    std::vector<std::string> rest = afterClose();
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), "end " + tag);
    EXPECT_LE(rest.size(), 1u + c.target.ended().size());
    for (const std::string& report : rest) {
        EXPECT_TRUE(report.rfind("end ", 0) == 0 || report.rfind("automate", 0) == 0) << report;
    }

    // The editor opens again and serves a drag to its end.
    clearReports();
    openEditor();
    drag(c.target.press(*editor), {c.target.press(*editor) + CPoint(3, -3)});
    EXPECT_EQ(beginEdits(), c.target.begun());
    EXPECT_EQ(endEdits(), c.target.ended());
    EXPECT_NE(editor->getFrame(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(EveryKnobAndHandle, DragCloseTest, ::testing::ValuesIn(dragCloses()));

// The close may also come while nothing drags: a click whose automation the
// host answers by closing (the press's dispatch is still running then).
TEST_F(ClosingHost, CloseFromAClicksAutomationLeavesTheEditorUsable) {
    openEditor();
    clearReports();
    closeEditorOn(audioMasterAutomate);
    click(tbtest::switchCentre(3));
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(order(), (std::vector<std::string>{"automate 0", "close"}));
    openEditor();
    EXPECT_EQ(litSwitch(), 3);
}

// A drag started by a direct call of the knob's mouse (not from the window's
// events): the close keeps the frame for the loop, and the plug-in deleted
// without a reopen takes it along (the leak checker watches).
TEST_F(ClosingHost, FrameKeptForADirectDragGoesWithThePlugin) {
    openEditor();
    clearReports();
    closeEditorOn(audioMasterIdle);
    CAnimKnob* knob = editor->getAmpLengthKnob();
    CDrawContext* context = editor->getFrame()->getDrawContext();
    std::vector<OffscreenWindow::PointerState> pointer(400,
                                                       {tbtest::kAmpLengthKnobCentre, kLButton});
    pointer.push_back({tbtest::kAmpLengthKnobCentre, 0});
    window()->scriptPointer(pointer);
    CPoint where = tbtest::kAmpLengthKnobCentre;
    knob->mouse(context, where, kLButton);
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(order(), (std::vector<std::string>{"begin 5", "close", "end 5"}));
    plugin.reset();
}

}  // namespace
