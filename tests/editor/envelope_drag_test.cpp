// Pressing and dragging the envelope's handles: the hit test, the values from
// the pointer, clamping, and what the listener and the frame are told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "envelope_fixture.h"

namespace {

using tbtest::EnvelopeEvent;
using tbtest::EnvelopeFixture;
using tbtest::held;
using tbtest::letGo;

// Scripts presses and drags on an envelope control, then checks its values, its handle points, its
// tag and the ordered log of what the listener heard. Each test calls makeControl first, takes a
// handle's point from the control and turns it into frame coordinates with inFrame, since presses
// arrive in those. The scripted pointer states then decide how many passes the drag loop makes
// before the button is seen up. This helper reduces the log to strings such as "begin 1", so one
// comparison covers the kind, tag, order and number of events, while tests that need the values at
// a given pass index the log itself.
std::vector<std::string> kinds(const std::vector<EnvelopeEvent>& log) {
    std::vector<std::string> result;
    for (const EnvelopeEvent& event : log) {
        result.push_back(event.what + " " + std::to_string(event.tag));
    }
    return result;
}

using Kinds = std::vector<std::string>;

TEST_F(EnvelopeFixture, PressWithoutMovingKeepsTheHandleAndSnapsTheValue) {
    makeControl();
    envelope->setAttack(0.5f);
    const CPoint point = envelope->getAttackPoint();
    ASSERT_EQ(point, CPoint(18, 5));
    drag(inFrame(point), {});
    // (18 - 5) / 27 in single precision.
    EXPECT_EQ(envelope->getAttack(), 13.0f / 27.0f);
    EXPECT_EQ(envelope->getAttackPoint(), point);
    EXPECT_EQ(envelope->getDecay(), 1.0f);
    EXPECT_EQ(envelope->getSustain(), 0.5f);
    EXPECT_EQ(envelope->getRelease(), 1.0f);
    // One pass of the loop before the button is seen up: one notification.
    EXPECT_EQ(kinds(log), (Kinds{"begin 1", "changed 1", "end 1"}));
}

TEST_F(EnvelopeFixture, GrabOffsetKeepsTheHandleUnderTheSamePartOfThePointer) {
    makeControl();
    envelope->setAttack(0.5f);
    // Grabbed 3 pixels right of and 2 below its point, moved 5 to the right.
    const CPoint grab = inFrame(CPoint(18 + 3, 5 + 2));
    // The 40 pixels down must have no effect, because the attack handle only travels sideways and
    // its point stays on row 5.
    const CPoint moved = CPoint(grab.x + 5, grab.y + 40);
    drag(grab, {moved});
    // The pointer ends at x = 26; less the 3 pixels of grab offset that is 23, and (23 - 5) / 27 =
    // 18 / 27. Without the offset the result would be 21 / 27.
    EXPECT_EQ(envelope->getAttack(), 18.0f / 27.0f);
    EXPECT_EQ(envelope->getAttackPoint(), CPoint(23, 5));
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].attack, 13.0f / 27.0f);  // the first pass uses the press
    EXPECT_EQ(log[2].attack, 18.0f / 27.0f);
}

TEST_F(EnvelopeFixture, DraggingPastTheEndsClamps) {
    makeControl();
    const CPoint start = inFrame(envelope->getReleasePoint());  // (89, 35)
    const CPoint farLeftUp(start.x - 500, start.y - 500);
    const CPoint farRightDown(start.x + 500, start.y + 500);
    drag(start, {farLeftUp, farRightDown});
    // The release handle moves the sustain too: an edit of each.
    ASSERT_EQ(kinds(log), (Kinds{"begin 4", "begin 3", "changed 4", "changed 4", "changed 4",
                                 "end 3", "end 4"}));
    // Pass 2: far left and up, release 1 and sustain 1.
    EXPECT_EQ(log[3].release, 1.0f);
    EXPECT_EQ(log[3].sustain, 1.0f);
    // Pass 3: far right and down, both 0; the handle stops at the end point.
    EXPECT_EQ(log[4].release, 0.0f);
    EXPECT_EQ(log[4].sustain, 0.0f);
    EXPECT_EQ(envelope->getReleasePoint(), CPoint(116, 64));
    EXPECT_EQ(envelope->getDecayPoint().y, 64);
}

TEST_F(EnvelopeFixture, DecayHandleSetsDecayAndSustain) {
    makeControl();
    // The decay point is placed relative to the attack point, so moving the attack to 0 shifts it
    // from x = 59 to 5 + 27 = 32.
    envelope->setAttack(0.0f);  // attack point (5, 5), decay point (32, 35)
    const CPoint start = inFrame(envelope->getDecayPoint());
    const CPoint to(start.x - 10, start.y + 6);
    drag(start, {to});
    // Decay (22 - 5) / 27, sustain (69 - 5 - 41) / 59.
    EXPECT_EQ(envelope->getDecay(), 17.0f / 27.0f);
    EXPECT_EQ(envelope->getSustain(), 23.0f / 59.0f);
    EXPECT_EQ(envelope->getAttack(), 0.0f);
    EXPECT_EQ(envelope->getRelease(), 1.0f);
    // Decay and release handles share their height.
    EXPECT_EQ(envelope->getDecayPoint().y, envelope->getReleasePoint().y);
    EXPECT_EQ(envelope->getTag(), tbtest::kDecayTag);
}

TEST_F(EnvelopeFixture, ReleaseHandleSetsReleaseAndSustain) {
    makeControl();
    const CPoint start = inFrame(envelope->getReleasePoint());  // (89, 35)
    const CPoint to(start.x + 7, start.y - 20);
    drag(start, {to});
    // Release (121 - 5 - 96) / 27, sustain (64 - 15) / 59.
    EXPECT_EQ(envelope->getRelease(), 20.0f / 27.0f);
    EXPECT_EQ(envelope->getSustain(), 49.0f / 59.0f);
    EXPECT_EQ(envelope->getDecayPoint().y, envelope->getReleasePoint().y);
    EXPECT_EQ(envelope->getTag(), tbtest::kReleaseTag);
}

TEST_F(EnvelopeFixture, DecayWinsOverAttackWhereTheyOverlap) {
    makeControl();
    envelope->setDecay(0.0f);
    envelope->setSustain(1.0f);
    ASSERT_EQ(envelope->getDecayPoint(), envelope->getAttackPoint());
    const CPoint where = inFrame(CPoint(30, 3));
    press(where, kLButton, {letGo(where)});
    EXPECT_EQ(envelope->getTag(), tbtest::kDecayTag);
    EXPECT_EQ(kinds(log), (Kinds{"begin 2", "begin 3", "end 3", "end 2"}));
}

TEST_F(EnvelopeFixture, ReleaseWinsOverDecayWhereTheyOverlap) {
    makeControl();
    // The attack point is at x = 32, and 32 + 2 * 27 = 86. The decay rectangle then spans x from
    // 81 to 91 and the release one from 84 to 94: x = 87 is in both, x = 82 in the decay's alone.
    envelope->setDecay(2.0f);  // decay point (86, 35), 3 pixels from the release point
    ASSERT_EQ(envelope->getDecayPoint(), CPoint(86, 35));
    const CPoint overlap = inFrame(CPoint(87, 35));
    press(overlap, kLButton, {letGo(overlap)});
    EXPECT_EQ(envelope->getTag(), tbtest::kReleaseTag);
    // Only the decay handle there: decay.
    log.clear();
    const CPoint decayOnly = inFrame(CPoint(82, 35));
    press(decayOnly, kLButton, {letGo(decayOnly)});
    EXPECT_EQ(envelope->getTag(), tbtest::kDecayTag);
}

TEST_F(EnvelopeFixture, HitRectanglesIncludeAllFourEdges) {
    makeControl();
    // The attack handle: rectangle (27, 0, 37, 10) around (32, 5).
    struct Probe {
        CPoint where;
        bool hits;
    };
    const Probe probes[] = {
        {{27, 0}, true}, {{37, 10}, true}, {{27, 10}, true}, {{37, 0}, true},
        {{26, 5}, false}, {{38, 5}, false}, {{32, 11}, false},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(testing::Message() << probe.where.x << ", " << probe.where.y);
        log.clear();
        // A tag that belongs to no handle is set before each probe; otherwise the attack tag left
        // by an earlier hit would make a miss look like a hit.
        envelope->setTag(99);
        const CPoint where = inFrame(probe.where);
        press(where, kLButton, {letGo(where)});
        EXPECT_EQ(envelope->getTag(), probe.hits ? tbtest::kAttackTag : 99);
        // A hit logs two events, begin and end, because the button is already up when the loop
        // first looks.
        EXPECT_EQ(log.size(), probe.hits ? 2u : 0u);
    }
}

TEST_F(EnvelopeFixture, PressesThatDoNothing) {
    makeControl();
    // Half a decay puts its point at 32 + 13 = 45, which is where the middle button case presses.
    envelope->setDecay(0.5f);
    struct Case {
        const char* name;
        CPoint where;  // control coordinates
        long buttons;
    };
    const Case cases[] = {
        {"start handle", {5, 64}, kLButton},
        {"end handle", {116, 64}, kLButton},
        {"empty panel", {60, 50}, kLButton},
        {"right button on attack", {32, 5}, kRButton},
        {"middle button on decay", {45, 35}, kMButton},
        {"no button", {32, 5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CPoint where = inFrame(c.where);
        const CPoint away(where.x + 30, where.y + 10);
        // The pointer is held 30 pixels away for two states, so a drag started by mistake would
        // show up in the log and in the values.
        press(where, c.buttons, {held(away), held(away), letGo(away)});
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(envelope->getTag(), tbtest::kAttackTag);
        EXPECT_EQ(envelope->getAttack(), 1.0f);
        EXPECT_EQ(envelope->getDecay(), 0.5f);
        EXPECT_EQ(envelope->getSustain(), 0.5f);
        EXPECT_EQ(envelope->getRelease(), 1.0f);
    }
}

TEST_F(EnvelopeFixture, ModifierKeysAreOfferedToTheListenerFirst) {
    makeControl();
    const CPoint where = inFrame(envelope->getAttackPoint());
    // Moving 27 pixels left covers the attack's whole travel, from 32 to 5, so the value goes from
    // 1 to 0.
    const CPoint moved(where.x - 27, where.y);
    // The listener answers 0: the press drags as without the key.
    drag(where, {moved}, kLButton | kShift);
    EXPECT_EQ(kinds(log), (Kinds{"modifier 1", "begin 1", "changed 1", "changed 1", "end 1"}));
    EXPECT_EQ(envelope->getAttack(), 0.0f);

    // A listener that takes the press: nothing else happens.
    envelope->setAttack(1.0f);
    log.clear();
    listener.modifierAnswer = 1;
    const CPoint again = inFrame(envelope->getAttackPoint());
    for (long key : {kShift, kControl, kAlt, kApple}) {
        drag(again, {moved}, kLButton | key);
    }
    EXPECT_EQ(kinds(log), (Kinds{"modifier 1", "modifier 1", "modifier 1", "modifier 1"}));
    EXPECT_EQ(envelope->getAttack(), 1.0f);
}

TEST_F(EnvelopeFixture, ButtonsReadFromTheContextWhenNotGiven) {
    makeControl();
    const CPoint where = inFrame(envelope->getAttackPoint());
    // -1: the buttons are those held now (the pointer's state).
    window->setPointer(where, kLButton);
    // The first read is the press's own; then one pass.
    window->scriptPointer({held(where), held(where), letGo(where)});
    CPoint at = where;
    envelope->mouse(frame->getDrawContext(), at, -1);
    EXPECT_EQ(kinds(log), (Kinds{"begin 1", "changed 1", "end 1"}));
}

TEST_F(EnvelopeFixture, DisabledMouseIgnoresPresses) {
    makeControl();
    envelope->setMouseEnabled(false);
    CPoint where = inFrame(envelope->getAttackPoint());
    // The held state matters: if the press were accepted, the loop would make a pass and the log
    // wouldn't be empty.
    window->scriptPointer({held(where), letGo(where)});
    envelope->mouse(frame->getDrawContext(), where, kLButton);
    EXPECT_TRUE(log.empty());
}

TEST_F(EnvelopeFixture, ButtonAlreadyUpGivesABracketWithoutNotification) {
    makeControl();
    const CPoint where = inFrame(envelope->getDecayPoint());
    press(where, kLButton, {letGo(where)});
    EXPECT_EQ(kinds(log), (Kinds{"begin 2", "begin 3", "end 3", "end 2"}));
    EXPECT_EQ(envelope->getTag(), tbtest::kDecayTag);
    EXPECT_EQ(envelope->getDecay(), 1.0f);
    EXPECT_EQ(frame->getEditView(), envelope);
}

TEST_F(EnvelopeFixture, OneNotificationPerPassMovedOrNot) {
    makeControl();
    const CPoint where = inFrame(envelope->getDecayPoint());
    std::vector<OffscreenWindow::PointerState> pointer(7, held(where));
    pointer.push_back(letGo(where));
    press(where, kLButton, pointer);
    Kinds expected{"begin 2", "begin 3"};
    expected.insert(expected.end(), 7, "changed 2");
    expected.push_back("end 3");
    expected.push_back("end 2");
    EXPECT_EQ(kinds(log), expected);
}

TEST_F(EnvelopeFixture, TagStaysOnTheLastDraggedHandle) {
    makeControl();
    const CPoint release = inFrame(envelope->getReleasePoint());
    press(release, kLButton, {letGo(release)});
    EXPECT_EQ(envelope->getTag(), tbtest::kReleaseTag);
    envelope->setAttack(0.3f);
    envelope->setSustain(0.2f);
    EXPECT_EQ(envelope->getTag(), tbtest::kReleaseTag);
    // The point is fetched again because the new attack moved it: 0.3 * 27 is cut to 8, giving x =
    // 13.
    const CPoint attack = inFrame(envelope->getAttackPoint());
    press(attack, kLButton, {letGo(attack)});
    EXPECT_EQ(envelope->getTag(), tbtest::kAttackTag);
}

// Floating-point division by zero gives NaN for 0 / 0 and an infinity of the numerator's sign
// otherwise. Clamping has to turn NaN into 0 as well as bring the infinities to 1 and 0, since a
// NaN can pass through simple comparisons and would then reach the listener. Sustain 0.5 keeps the
// decay and release handles well below row 5, so the press can only take the attack.
TEST_F(EnvelopeFixture, EmptyHorizontalRangeGivesZeroOrOneNeverNaN) {
    // 13 pixels wide: q = (13 - 10) / 4 = 0, so the attack is a division by 0.
    makeControl(CRect(20, 20, 33, 89));
    ASSERT_EQ(envelope->getAttackPoint(), CPoint(5, 5));
    const CPoint where = inFrame(CPoint(5, 5));
    const CPoint right(where.x + 2, where.y);
    const CPoint left(where.x - 2, where.y);
    drag(where, {right, left});
    ASSERT_EQ(kinds(log), (Kinds{"begin 1", "changed 1", "changed 1", "changed 1", "end 1"}));
    EXPECT_EQ(log[1].attack, 0.0f);  // 0 / 0
    EXPECT_EQ(log[2].attack, 1.0f);  // 2 / 0
    EXPECT_EQ(log[3].attack, 0.0f);  // -2 / 0
    EXPECT_EQ(envelope->getAttack(), 0.0f);
}

TEST_F(EnvelopeFixture, EmptyVerticalRangeGivesZeroOrOneNeverNaN) {
    // 10 pixels high: H - hh = 0, so the sustain is a division by 0.
    makeControl(CRect(20, 20, 141, 30));
    ASSERT_EQ(envelope->getDecayPoint(), CPoint(59, 5));
    const CPoint where = inFrame(CPoint(59, 5));
    const CPoint up(where.x, where.y - 3);
    const CPoint down(where.x, where.y + 3);
    drag(where, {up, down});
    ASSERT_EQ(kinds(log), (Kinds{"begin 2", "begin 3", "changed 2", "changed 2", "changed 2",
                                 "end 3", "end 2"}));
    // Passes 1 to 3 follow the two edits begun.
    EXPECT_EQ(log[2].sustain, 0.0f);  // 0 / 0
    EXPECT_EQ(log[3].sustain, 1.0f);  // 3 / 0
    EXPECT_EQ(log[4].sustain, 0.0f);  // -3 / 0
    EXPECT_EQ(log[2].decay, 1.0f);
    EXPECT_EQ(envelope->getDecayPoint().y, 5);
}

}  // namespace

namespace {

// Where the button is let go ends the drag, also when the loop saw the button
// up at its first look (a quick drag) or the pointer moved after its last.
TEST_F(EnvelopeFixture, TheDragEndsWhereTheButtonIsLetGo) {
    struct Case {
        const char* name;
        std::vector<OffscreenWindow::PointerState> (*after)(CPoint press, CPoint to);
        Kinds kinds;
    };
    const Case cases[] = {
        {"let go before the first look",
         [](CPoint, CPoint to) { return std::vector<OffscreenWindow::PointerState>{letGo(to)}; },
         {"begin 2", "begin 3", "changed 2", "end 3", "end 2"}},
        {"moved after the last look",
         [](CPoint press, CPoint to) {
             return std::vector<OffscreenWindow::PointerState>{held(press), letGo(to)};
         },
         {"begin 2", "begin 3", "changed 2", "changed 2", "end 3", "end 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        delete frame;
        makeControl();  // initial values: decay point (59, 35)
        const CPoint from = inFrame(envelope->getDecayPoint());
        const CPoint to = inFrame(CPoint(59 - 10, 35 + 20));
        press(from, kLButton, c.after(from, to));
        // Decay (49 - 32) / 27 and sustain (69 - 5 - 55) / (69 - 10).
        EXPECT_EQ(envelope->getDecay(), 17.0f / 27.0f);
        EXPECT_EQ(envelope->getSustain(), 9.0f / 59.0f);
        EXPECT_EQ(kinds(log), c.kinds);
    }
}

// The attack handle moves the attack alone: one edit.
TEST_F(EnvelopeFixture, AnAttackDragIsOneEdit) {
    makeControl();
    envelope->setAttack(0.5f);
    const CPoint from = inFrame(envelope->getAttackPoint());  // (18, 5)
    press(from, kLButton, {letGo(CPoint(from.x + 5, from.y))});
    EXPECT_EQ(envelope->getAttack(), 18.0f / 27.0f);
    EXPECT_EQ(kinds(log), (Kinds{"begin 1", "changed 1", "end 1"}));
}

}  // namespace
