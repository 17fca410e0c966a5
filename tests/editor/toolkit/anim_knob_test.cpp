// CAnimKnob: which film-strip frame it shows, how drags, Ctrl+clicks and the
// wheel move it, and how a drag reaches the host as one edit.
#include "anim_knob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "mouse_state.h"
#include "toolkit_test_support.h"

namespace {

// Drives a CAnimKnob through scripted pointer states and queued wheel events on an offscreen
// window, then compares its value, its drawn frame and the log of calls with tables of expected
// results. Host callbacks and listener calls go into one shared log, so tests can check their
// order as well as their number. A drag runs entirely inside one call to mouse, which is why the
// pointer script has to be queued before that call. Wheel turns and painting happen when the
// editor idles. The frame choice and angle tests need no editor and call the knob directly.
constexpr long kKnobTag = 5;
const CRect kKnobRect(10, 10, 50, 50);  // centre (30, 30)
// Distances in the drag tables are counted from here. It is also the knob's centre, where circular
// mode finds no angle.
const CPoint kPress(30, 30);

struct FrameChoice {
    int frames;
    float value;
    int frame;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FrameChoice.
void PrintTo(const FrameChoice& c, std::ostream* out) {
    *out << c.frames << " frames, value " << c.value;
}

class KnobFrameChoiceTest : public ::testing::TestWithParam<FrameChoice> {};

TEST_P(KnobFrameChoiceTest, ShowsFloorOfValueTimesLastFrame) {
    const FrameChoice choice = GetParam();
    CAnimKnob knob(CRect(0, 0, 4, 3), nullptr, 0, choice.frames, 3, nullptr);
    EXPECT_EQ(knob.frameForValue(choice.value), choice.frame)
        << choice.frames << " frames, value " << choice.value;
}

// The frame is floor(value * (frames - 1)). With 79 frames, 0.75 gives 58.5 and so frame 58; with
// 5 frames, 0.24 gives 0.96 and still frame 0. Within the range only a full 1.0 reaches the last
// frame. NaN and strips of one or no frames give 0.
INSTANTIATE_TEST_SUITE_P(
    Values, KnobFrameChoiceTest,
    ::testing::Values(FrameChoice{79, 0.0f, 0}, FrameChoice{79, 0.25f, 19},
                      FrameChoice{79, 0.5f, 39}, FrameChoice{79, 0.75f, 58},
                      FrameChoice{79, 0.999f, 77}, FrameChoice{79, 1.0f, 78},
                      FrameChoice{5, 0.24f, 0}, FrameChoice{5, 0.25f, 1}, FrameChoice{5, 0.49f, 1},
                      FrameChoice{5, 0.5f, 2}, FrameChoice{5, 0.74f, 2}, FrameChoice{5, 0.75f, 3},
                      FrameChoice{5, 0.99f, 3}, FrameChoice{5, 1.0f, 4},
                      // setValue does not clamp; the frame index is kept in range
                      FrameChoice{5, -0.5f, 0}, FrameChoice{5, 1.5f, 4},
                      FrameChoice{5, std::numeric_limits<float>::quiet_NaN(), 0},
                      FrameChoice{1, 0.7f, 0}, FrameChoice{0, 0.7f, 0}));

class KnobTest : public OpenEditorTest {
protected:
    // The offscreen binding must be installed before openEditor, because opening the editor builds
    // the frame whose window the tests then look up.
    void SetUp() override {
        OffscreenTest::SetUp();
        openEditor(60, 60);
        // There is no bitmap, since most of these tests look at values and calls, not pixels. The
        // frame deletes the knob after addView, so the tests never do.
        knob = new CAnimKnob(kKnobRect, &listener, kKnobTag, 5, 3, nullptr, kKnobRect.topLeft());
        frame->addView(knob);
        editor->setKnobMode(kLinearMode);
    }
    // Presses the left button (with modifiers) at kPress, then the pointer goes
    // through the states, then the button is let go.
    void drag(long modifiers, std::vector<OffscreenWindow::PointerState> states) {
        // The added release stays at the last position, so it ends the tracking loop without
        // adding any movement of its own. With no states it releases at the press point.
        states.push_back({states.empty() ? kPress : states.back().where, 0});
        window->scriptPointer(states);
        CPoint where = kPress;
        knob->mouse(frame->getDrawContext(), where, kLButton | modifiers);
        // Every scripted state must have been used; a loop that stopped early would leave some
        // behind.
        EXPECT_TRUE(window->scriptFinished());
    }

    int changes() const {
        int n = 0;
        for (const auto& entry : log.entries) {
            // rfind with position 0 only matches at the start, so this is a prefix test that skips
            // the host's entries.
            n += entry.rfind("changed", 0) == 0 ? 1 : 0;
        }
        return n;
    }

    CAnimKnob* knob = nullptr;
};

TEST_F(KnobTest, DrawsTheFrameOfItsValueFromTheStrip) {
    CBitmap* strip = new CBitmap(kStripImage);  // 5 frames of 4 x 3, red 10 + 40 k
    auto* small = new CAnimKnob(CRect(2, 2, 6, 5), nullptr, 1, 5, 3, strip);
    // Drops the test's own reference; the knob keeps the strip alive for the drawing below.
    strip->forget();
    frame->addView(small);
    for (int frameIndex = 0; frameIndex < 5; ++frameIndex) {
        // Quarters are exact in a float, so value * 4 is exactly frameIndex and the floor cannot
        // slip to the frame before.
        small->setValue(static_cast<float>(frameIndex) / 4.0f);
        editor->idle();
        for (int y = 2; y < 5; ++y) {
            for (int x = 2; x < 6; ++x) {
                EXPECT_EQ(pixelRed(window->screenPixel(x, y)), 10 + 40 * frameIndex)
                    << "frame " << frameIndex << " at " << x << "," << y;
            }
        }
    }
}

struct LinearDrag {
    const char* what;
    float start;
    std::vector<OffscreenWindow::PointerState> states;
    float expected;
    // Listener calls expected. A move that leaves the value as it was, such as one further past an
    // end, adds none.
    int changes;
};

void PrintTo(const LinearDrag& d, std::ostream* out) { *out << d.what << " from " << d.start; }

// KnobTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class KnobLinearDragTest : public KnobTest, public ::testing::WithParamInterface<LinearDrag> {};

TEST_P(KnobLinearDragTest, AddsPixelsRightOrUpOver200OrWithShiftOver300) {
    const LinearDrag& d = GetParam();
    // setValue does not call the listener, so this start value is not among the counted changes.
    knob->setValue(d.start);
    drag(0, d.states);
    EXPECT_FLOAT_EQ(knob->getValue(), d.expected) << d.what;
    EXPECT_EQ(changes(), d.changes) << d.what;
}

const long L = kLButton;
const long LS = kLButton | kShift;

// Each move is added to the value reached so far, at the rate of that moment. In "Shift pressed
// halfway", 20 / 200 gives 0.6, then 30 more pixels at 300 give 0.7. The value is clamped at each
// step, so travel past an end is not remembered: from 0.9, 100 pixels right stop at 1, 20 more
// change nothing, and 20 back give 0.9.
INSTANTIATE_TEST_SUITE_P(
    Moves, KnobLinearDragTest,
    ::testing::Values(
        LinearDrag{"right 20", 0.5f, {{{50, 30}, L}}, 0.6f, 1},
        LinearDrag{"up 20", 0.5f, {{{30, 10}, L}}, 0.6f, 1},
        LinearDrag{"left 40", 0.5f, {{{-10, 30}, L}}, 0.3f, 1},
        LinearDrag{"down 20", 0.5f, {{{30, 50}, L}}, 0.4f, 1},
        LinearDrag{"Shift right 30", 0.5f, {{{60, 30}, LS}}, 0.6f, 1},
        LinearDrag{"Shift up 15", 0.5f, {{{30, 15}, LS}}, 0.55f, 1},
        LinearDrag{"right 10 and up 10", 0.5f, {{{40, 20}, L}}, 0.6f, 1},
        LinearDrag{"right 10 and down 10", 0.5f, {{{40, 40}, L}}, 0.5f, 0},
        LinearDrag{"steps", 0.5f, {{{40, 30}, L}, {{50, 30}, L}, {{45, 30}, L}}, 0.575f, 3},
        LinearDrag{"Shift pressed halfway", 0.5f, {{{50, 30}, L}, {{80, 30}, LS}}, 0.7f, 2},
        LinearDrag{
            "past 1 and back", 0.9f, {{{130, 30}, L}, {{150, 30}, L}, {{130, 30}, L}}, 0.9f, 2},
        LinearDrag{
            "past 0 and back", 0.1f, {{{30, 130}, L}, {{30, 150}, L}, {{30, 130}, L}}, 0.1f, 2},
        LinearDrag{"no movement", 0.5f, {{{30, 30}, L}, {{30, 30}, L}}, 0.5f, 0},
        LinearDrag{"let go at once", 0.5f, {}, 0.5f, 0}));

// setValue keeps 1.7 as it is; a single pixel of dragging is enough to bring the value back to 1.
TEST_F(KnobTest, ADragFromAnUnclampedValueLandsInRange) {
    knob->setValue(1.7f);
    drag(0, {{{31, 30}, L}});
    EXPECT_FLOAT_EQ(knob->getValue(), 1.0f);
}

struct AngleCase {
    CPoint where;
    float current;
    float expected;
};

void PrintTo(const AngleCase& a, std::ostream* out) { *out << a.where << " from " << a.current; }

class KnobAngleTest : public ::testing::TestWithParam<AngleCase> {};

// Clockwise from straight up: -150 degrees is 0, straight up 0.5, +150 is 1.
TEST_P(KnobAngleTest, MapsTheAngleAroundTheCentreOntoTheSweep) {
    const AngleCase a = GetParam();
    CAnimKnob knob(kKnobRect, nullptr, 0, 5, 3, nullptr);
    EXPECT_NEAR(knob.circularValueAt(a.where, a.current), a.expected, 1e-5f) << a.where;
}

// The sweep covers 300 degrees, so the value is 0.5 + angle / 300: +45 gives 0.65. The remaining
// 60 degrees at the bottom belong to no value, and there the current one decides: straight below,
// 0.3 goes to 0 and 0.7 to 1. At the centre the current value is returned.
INSTANTIATE_TEST_SUITE_P(
    Points, KnobAngleTest,
    ::testing::Values(AngleCase{{30, 0}, 0.0f, 0.5f},   // up
                      AngleCase{{60, 30}, 0.0f, 0.8f},  // right: +90
                      AngleCase{{0, 30}, 0.0f, 0.2f},   // left: -90
                      AngleCase{{60, 0}, 0.0f, 0.65f},  // up right: +45
                      AngleCase{{0, 0}, 0.0f, 0.35f},   // up left: -45
                      AngleCase{{30, 90}, 0.3f, 0.0f},  // below, in the gap: nearer end
                      AngleCase{{30, 90}, 0.7f, 1.0f}, AngleCase{{31, 90}, 0.7f, 1.0f},
                      AngleCase{{30, 30}, 0.42f, 0.42f}));  // the centre: no angle

TEST_F(KnobTest, CircularModeFollowsTheAngle) {
    editor->setKnobMode(kCircularMode);
    drag(0, {{{60, 30}, L}, {{30, 0}, L}});
    // Two values, not three: the release at the last position repeats 0.5 and is not reported.
    EXPECT_EQ(listener.values.size(), 2u);
    EXPECT_NEAR(listener.values.at(0), 0.8f, 1e-5f);
    EXPECT_NEAR(listener.values.at(1), 0.5f, 1e-5f);
}

TEST_F(KnobTest, AltDragsInCircularModeWhileTheModeIsLinear) {
    drag(kAlt, {{{0, 30}, L | kAlt}});
    EXPECT_NEAR(knob->getValue(), 0.2f, 1e-5f);
    // The same move without Alt is linear: 30 pixels left.
    knob->setValue(0.5f);
    drag(0, {{{0, 30}, L}});
    EXPECT_FLOAT_EQ(knob->getValue(), 0.35f);
}

TEST_F(KnobTest, ControlClickSetsTheDefaultWithoutADrag) {
    knob->setValue(0.9f);
    // Bait for a tracking loop: had the knob followed the pointer, these states would have been
    // used up.
    window->scriptPointer({{{60, 30}, L | kControl}, {{60, 30}, 0}});
    CPoint where = kPress;
    knob->mouse(frame->getDrawContext(), where, kLButton | kControl);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    EXPECT_EQ(changes(), 1);
    EXPECT_FALSE(window->scriptFinished());  // the pointer was never tracked
    EXPECT_EQ(log.count(hostCall(audioMasterBeginEdit, kKnobTag)), 1);
    EXPECT_EQ(log.count(hostCall(audioMasterEndEdit, kKnobTag)), 1);
}

TEST_F(KnobTest, AListenerThatTakesModifierClicksStopsThem) {
    struct Taker : RecordingListener {
        using RecordingListener::RecordingListener;
        // A nonzero answer means the listener has dealt with the click. The knob must ask before
        // it opens an edit, since the log has to stay empty.
        long controlModifierClicked(CDrawContext*, CControl*, long) override { return 1; }
    } taker(&log);
    knob->setListener(&taker);
    knob->setValue(0.9f);
    CPoint where = kPress;
    knob->mouse(frame->getDrawContext(), where, kLButton | kControl);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.9f);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(KnobTest, IgnoresOtherButtonsAndADisabledMouse) {
    // The pointer moves 50 pixels with the right button held, so a knob that wrongly tracked it
    // would show a changed value.
    window->scriptPointer({{{80, 30}, kRButton}, {{80, 30}, 0}});
    CPoint where = kPress;
    knob->mouse(frame->getDrawContext(), where, kRButton);
    knob->mouse(frame->getDrawContext(), where, kMButton);
    knob->setMouseEnabled(false);
    knob->mouse(frame->getDrawContext(), where, kLButton);
    EXPECT_FALSE(knob->onWheel(frame->getDrawContext(), where, 1.0f, 0));
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(KnobTest, ReadsTheButtonsWhenGivenMinusOne) {
    // With -1 the knob has to find the pressed button itself, so the script opens with the left
    // button held at the press point.
    window->scriptPointer({{kPress, L}, {{50, 30}, L}, {{50, 30}, 0}});
    CPoint where = kPress;
    knob->mouse(frame->getDrawContext(), where, -1);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.6f);
}

TEST_F(KnobTest, ADragIsOneEditBracketingEveryChange) {
    drag(0, {{{50, 30}, L}, {{70, 30}, L}});
    const std::vector<std::string> expected = {
        hostCall(audioMasterBeginEdit, kKnobTag),
        "changed 5 0.600000",
        hostCall(audioMasterIdle),  // the first doIdleStuff pass serves the host
        "changed 5 0.700000",       // the second pass only sleeps
        hostCall(audioMasterEndEdit, kKnobTag),
    };
    // Comparing the whole log fixes the order and also rules out extra calls.
    EXPECT_EQ(log.entries, expected);
}

// The pointer's last move before the button is let go counts, also when the
// loop sees the button up at its first look (a quick drag).
struct ReleaseCase {
    const char* name;
    int mode;
    std::vector<OffscreenWindow::PointerState> states;  // the last one lets go
    float expected;
};

TEST_F(KnobTest, TheDragEndsWhereTheButtonIsLetGo) {
    const ReleaseCase cases[] = {
        // 28 pixels up: 28 / 200.
        {"linear, let go before the first look", kLinearMode, {{{30, 2}, 0}}, 0.64f},
        // Held still once, then 10 pixels right and let go.
        {"linear, moved after the last look", kLinearMode, {{{30, 30}, L}, {{40, 30}, 0}}, 0.55f},
        {"circular, let go before the first look", kCircularMode, {{{60, 30}, 0}}, 0.8f},
        {"circular, moved after the last look", kCircularMode, {{{30, 0}, L}, {{0, 30}, 0}}, 0.2f},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        editor->setKnobMode(c.mode);
        knob->setValue(0.5f);
        log.entries.clear();
        // The previous case left the pointer elsewhere with the button up, so each case puts it
        // back, pressed, at the start.
        window->setPointer(kPress, L);
        window->scriptPointer(c.states);
        CPoint where = kPress;
        knob->mouse(frame->getDrawContext(), where, kLButton);
        EXPECT_NEAR(knob->getValue(), c.expected, 1e-5f);
        EXPECT_EQ(log.count(hostCall(audioMasterBeginEdit, kKnobTag)), 1);
        EXPECT_EQ(log.count(hostCall(audioMasterEndEdit, kKnobTag)), 1);
        // The change made by the release must come before the end of the edit, not after it.
        EXPECT_EQ(log.entries.back(), hostCall(audioMasterEndEdit, kKnobTag));
    }
}

// A press let go where it was pressed changes nothing.
TEST_F(KnobTest, AClickWithoutMovingChangesNothing) {
    // In circular mode this holds because the press is at the centre, where there is no angle and
    // the value stays.
    for (int mode : {kLinearMode, kCircularMode}) {
        SCOPED_TRACE(mode == kLinearMode ? "linear" : "circular");
        editor->setKnobMode(mode);
        knob->setValue(0.5f);
        log.entries.clear();
        window->setPointer(kPress, L);
        window->scriptPointer({{kPress, 0}});
        CPoint where = kPress;
        knob->mouse(frame->getDrawContext(), where, kLButton);
        EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
        EXPECT_EQ(changes(), 0);
    }
}

struct WheelCase {
    float start;
    int notches;
    long modifiers;
    float expected;
    int changes;
};

void PrintTo(const WheelCase& w, std::ostream* out) {
    *out << w.notches << " notches from " << w.start << (w.modifiers ? " with Shift" : "");
}

class KnobWheelTest : public KnobTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(KnobWheelTest, EachNotchAddsTheStepWithinRange) {
    const WheelCase w = GetParam();
    knob->setValue(w.start);
    window->pushWheel(kPress, w.notches, w.modifiers);
    editor->idle();
    EXPECT_FLOAT_EQ(knob->getValue(), w.expected);
    EXPECT_EQ(changes(), w.changes);
    // No edit bracket and no drag for a wheel turn.
    EXPECT_EQ(log.count(hostCall(audioMasterBeginEdit, kKnobTag)), 0);
}

// A notch is 0.1, or 0.01 with Shift. Three notches in one event make one change, and a notch
// against an end makes none. From 1.7, one notch down gives 1.6, which is clamped to 1.
INSTANTIATE_TEST_SUITE_P(
    Notches, KnobWheelTest,
    ::testing::Values(WheelCase{0.5f, 1, 0, 0.6f, 1}, WheelCase{0.5f, -1, 0, 0.4f, 1},
                      WheelCase{0.5f, 1, kShift, 0.51f, 1}, WheelCase{0.5f, -1, kShift, 0.49f, 1},
                      WheelCase{0.5f, 3, 0, 0.8f, 1}, WheelCase{0.95f, 1, 0, 1.0f, 1},
                      WheelCase{1.0f, 1, 0, 1.0f, 0}, WheelCase{0.05f, -1, 0, 0.0f, 1},
                      WheelCase{0.0f, -1, 0, 0.0f, 0}, WheelCase{1.7f, -1, 0, 1.0f, 1}));

TEST_F(KnobTest, WheelOutsideTheKnobReachesNothing) {
    // Inside the 60 x 60 editor but past the knob's edge at 50.
    window->pushWheel(CPoint(55, 55), 1);
    editor->idle();
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
}

}  // namespace
