// From the four values to the corners of the envelope polyline, for the
// editor's 121 x 69 controls with plain 10 x 10 handles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "envelope_fixture.h"

namespace {

using tbtest::EnvelopeFixture;

// Both coordinates are checked without stopping, so a failed run reports x and y and names the
// corner.
void expectPoint(const CPoint& actual, int x, int y, const char* name) {
    EXPECT_EQ(actual.x, x) << name;
    EXPECT_EQ(actual.y, y) << name;
}

// The attack lies 27 pixels right of the start (5 + 27 = 32) and the decay 27 further (59), while
// the release is measured back from the end (116 - 27 = 89). Sustain 0.5 raises decay and release
// by trunc(29.5) = 29 rows, from 64 to 35.
TEST_F(EnvelopeFixture, StartsWithTheDefaultValuesAndCorners) {
    makeControl();
    EXPECT_EQ(envelope->getAttack(), 1.0f);
    EXPECT_EQ(envelope->getDecay(), 1.0f);
    EXPECT_EQ(envelope->getSustain(), 0.5f);
    EXPECT_EQ(envelope->getRelease(), 1.0f);
    // The control's general tag is the attack's.
    EXPECT_EQ(envelope->getTag(), tbtest::kAttackTag);
    EXPECT_EQ(envelope->getSustainTag(), tbtest::kSustainTag);
    expectPoint(envelope->getStartPoint(), 5, 64, "start");
    expectPoint(envelope->getAttackPoint(), 32, 5, "attack");
    expectPoint(envelope->getDecayPoint(), 59, 35, "decay");
    expectPoint(envelope->getReleasePoint(), 89, 35, "release");
    expectPoint(envelope->getEndPoint(), 116, 64, "end");
}

// Input values with the three corners that depend on them. The start and end corners are the same
// for every case, so they have no field here.
struct GeometryCase {
    const char* name;
    float attack, decay, sustain, release;
    CPoint attackPoint, decayPoint, releasePoint;
};

// q = (121 - 10) / 4 = 27 pixels per stage; the sustain level runs over 59 rows.
const GeometryCase kGeometryCases[] = {
    {"attack 0", 0.0f, 1.0f, 0.5f, 1.0f, {5, 5}, {32, 35}, {89, 35}},
    {"attack 1", 1.0f, 1.0f, 0.5f, 1.0f, {32, 5}, {59, 35}, {89, 35}},
    {"decay 0", 1.0f, 0.0f, 0.5f, 1.0f, {32, 5}, {32, 35}, {89, 35}},
    {"release 0", 1.0f, 1.0f, 0.5f, 0.0f, {32, 5}, {59, 35}, {116, 35}},
    {"release 1", 1.0f, 1.0f, 0.5f, 1.0f, {32, 5}, {59, 35}, {89, 35}},
    {"sustain 0", 1.0f, 1.0f, 0.0f, 1.0f, {32, 5}, {59, 64}, {89, 64}},
    {"sustain 1", 1.0f, 1.0f, 1.0f, 1.0f, {32, 5}, {59, 5}, {89, 5}},
    {"all 0", 0.0f, 0.0f, 0.0f, 0.0f, {5, 5}, {5, 64}, {116, 64}},
    // Truncation toward zero: 27 x 0.5 = 13.5 and 59 x 0.25 = 14.75.
    {"halves and quarters", 0.5f, 0.5f, 0.25f, 0.5f, {18, 5}, {31, 50}, {103, 50}},
};

TEST_F(EnvelopeFixture, PointsFollowTheValues) {
    makeControl();
    for (const GeometryCase& c : kGeometryCases) {
        SCOPED_TRACE(c.name);
        // One control serves all cases, so each case sets all four values and reads the points
        // only afterwards; nothing from the case before can show through.
        envelope->setAttack(c.attack);
        envelope->setDecay(c.decay);
        envelope->setSustain(c.sustain);
        envelope->setRelease(c.release);
        expectPoint(envelope->getAttackPoint(), c.attackPoint.x, c.attackPoint.y, "attack");
        expectPoint(envelope->getDecayPoint(), c.decayPoint.x, c.decayPoint.y, "decay");
        expectPoint(envelope->getReleasePoint(), c.releasePoint.x, c.releasePoint.y, "release");
        expectPoint(envelope->getStartPoint(), 5, 64, "start");
        expectPoint(envelope->getEndPoint(), 116, 64, "end");
    }
}

// Decay is a distance from the attack point, not a place of its own. Moving the attack therefore
// has to move the decay point too, while the decay value stays as it was.
TEST_F(EnvelopeFixture, AttackCarriesTheDecayPointAlong) {
    makeControl();
    envelope->setDecay(0.5f);  // 13 pixels after the attack
    envelope->setAttack(0.0f);
    EXPECT_EQ(envelope->getDecayPoint().x, 5 + 13);
    envelope->setAttack(1.0f);
    EXPECT_EQ(envelope->getDecayPoint().x, 32 + 13);
    EXPECT_EQ(envelope->getDecay(), 0.5f);
}

TEST_F(EnvelopeFixture, SettersStoreValuesOutsideTheRangeUnchanged) {
    makeControl();
    envelope->setAttack(2.0f);
    envelope->setSustain(-1.0f);
    envelope->setRelease(1.5f);
    EXPECT_EQ(envelope->getAttack(), 2.0f);
    EXPECT_EQ(envelope->getSustain(), -1.0f);
    EXPECT_EQ(envelope->getRelease(), 1.5f);
    // The points move outside their normal range by the same rules.
    EXPECT_EQ(envelope->getAttackPoint().x, 5 + 54);
    // Decay is still at its initial 1, which adds a full 27 pixels to the attack's 59.
    EXPECT_EQ(envelope->getDecayPoint().x, 5 + 54 + 27);
    // A sustain of -1 gives 64 + 59 = 123, below the control's 69 rows. The release point shares
    // this level.
    EXPECT_EQ(envelope->getDecayPoint().y, 64 + 59);
    EXPECT_EQ(envelope->getReleasePoint().y, 64 + 59);
    EXPECT_EQ(envelope->getReleasePoint().x, 116 - 40);  // trunc(27 x 1.5) = 40
}

TEST_F(EnvelopeFixture, ValuesWithoutAPixelPlaceStayDrawable) {
    makeControl();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    envelope->setAttack(nan);
    envelope->setDecay(std::numeric_limits<float>::infinity());
    envelope->setSustain(-1.0e30f);
    envelope->setRelease(1.0e30f);
    // NaN compares unequal to itself, so EXPECT_EQ cannot test for it.
    EXPECT_TRUE(std::isnan(envelope->getAttack()));
    EXPECT_EQ(envelope->getRelease(), 1.0e30f);
    // NaN places the attack as 0; the others end far outside, in bounds that
    // drawing can walk.
    EXPECT_EQ(envelope->getAttackPoint().x, 5);
    // Only the side and a minimum distance are checked, not the exact limit. Release runs leftward
    // from the end, so a huge value goes far negative.
    EXPECT_GT(envelope->getDecayPoint().x, 10000);
    EXPECT_GT(envelope->getDecayPoint().y, 10000);
    EXPECT_LT(envelope->getReleasePoint().x, -10000);
    // Lines are painted one step per pixel, so the draw finishes only if the points stay within
    // walkable bounds.
    envelope->draw(frame->getDrawContext());
    // The fixed corners are still drawn.
    const Pixel line = solidPixel(tbtest::kLineColor);
    // The frame's surface uses frame coordinates, and the control's top left corner is at (145,
    // 55): the start corner (5, 64) is read at (150, 119).
    EXPECT_EQ(frame->getDrawContext()->pixelAt(145 + 5, 55 + 64), line);
    EXPECT_EQ(frame->getDrawContext()->pixelAt(145 + 116, 55 + 64), line);
}

TEST_F(EnvelopeFixture, OtherPartNumbersChangeNothing) {
    makeControl();
    envelope->setAttack(0.0f);
    const CPoint attack = envelope->getAttackPoint();
    const CPoint decay = envelope->getDecayPoint();
    const CPoint release = envelope->getReleasePoint();
    envelope->setDecay(0.0f);  // value changed, but only part 1 recomputes it
    envelope->updatePoint(4);
    envelope->updatePoint(-1);
    EXPECT_EQ(envelope->getAttackPoint(), attack);
    EXPECT_EQ(envelope->getReleasePoint(), release);
    // The decay snapshot dates from before setDecay, when x was still 5 + 27 = 32, so only its y
    // can be compared; x is checked against 5 + 0.
    EXPECT_EQ(envelope->getDecayPoint().y, decay.y);
    EXPECT_EQ(envelope->getDecayPoint().x, 5);
}

// Uses odd sizes, so that halving truncates: 7 / 2 gives 3 and 5 / 2 gives 2. The test also
// follows the bitmap's reference count, one for the test and one for the control.
TEST_F(EnvelopeFixture, AHandleBitmapSetsTheHandleSize) {
    CBitmap* handle = new CBitmap(7, 5);
    makeControl(tbtest::kEnvelopeRect, handle);
    EXPECT_EQ(handle->getNbReference(), 2);
    // hw 7, hh 5: q = (121 - 7) / 4 = 28; sustain over 69 - 5 = 64 rows.
    envelope->setAttack(0.5f);
    envelope->setDecay(0.25f);
    envelope->setSustain(0.5f);
    envelope->setRelease(0.0f);
    EXPECT_EQ(envelope->getAttackPoint(), CPoint(3 + 14, 2));
    EXPECT_EQ(envelope->getDecayPoint(), CPoint(17 + 7, 69 - 2 - 32));
    EXPECT_EQ(envelope->getReleasePoint(), CPoint(121 - 3, 69 - 2 - 32));
    // The far edges add the full 7 and 5 to the near ones, giving (21, 33, 28, 38); adding the
    // truncated halves to the centre would lose a pixel each way.
    EXPECT_EQ(envelope->decayHandleRect(), CRect(24 - 3, 35 - 2, 24 - 3 + 7, 35 - 2 + 5));
    // The start and end points stay 5 pixels in from the corners.
    EXPECT_EQ(envelope->getStartPoint(), CPoint(5, 64));
    frame->removeView(envelope);
    // The fixture's pointer must not outlive the control, which gave up its bitmap reference on
    // removal.
    envelope = nullptr;
    EXPECT_EQ(handle->getNbReference(), 1);
    handle->forget();
}

}  // namespace
