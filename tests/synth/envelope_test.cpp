/*
 * Checks the envelope generator one step at a time against values computed separately in the
 * expect namespace. The fixture owns the settings, raw values and state, and the short-lived
 * Envelope objects work on those shared fields, so a test can configure through one object, step
 * through another and read the result from the fixture. Tests usually configure first, then put
 * the state at a chosen stage and position, step, and compare value, position and stage. Attack
 * climbs the curve table, while decay and release run down it.
 */
#include "envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shape_table.h"
#include "synth_expectations.h"

namespace {

// Has to agree with the sample rate behind expect::rate, which takes only the seconds.
constexpr float kRate = 44100.0f;

// One envelope's fields and a table, as a voice holds them.
class EnvelopeTest : public ::testing::Test {
protected:
    // The two envelopes differ here only in where their decay starts: 2046 for the amplitude, 2047
    // for the pitch. They share the same fields, so a change made through one is seen by the
    // other.
    Envelope amplitude() { return Envelope(settings, raw, state, kAmplitudeDecayStart); }
    Envelope pitch() { return Envelope(settings, raw, state, kPitchDecayStart); }

    // The length parameter counts for five seconds per unit, and a stage lasts that length times
    // its raw value: length 0.1 and attack 0.3 give 5 x 0.1 x 0.3 = 0.15 s.
    void configure(float attack, float decay, float sustain, float release, float length) {
        Envelope e = amplitude();
        e.setLength(length, kRate);
        e.setAttack(attack, kRate);
        e.setDecay(decay, kRate);
        e.setSustain(sustain);
        e.setRelease(release, kRate);
    }

    // Jumps straight to a point in the envelope without stepping there. Rates and releaseStart
    // keep what they had.
    void place(int32_t stage, float position, float value = 0.0f) {
        state.stage = stage;
        state.position = position;
        state.value = value;
    }

    // Steps until the stage changes; returns the number of steps taken.
    int stepsInStage(Envelope e, int limit = 100000) {
        // The envelope is taken by value but still moves the fixture's state, which is why the
        // loop can watch state.stage. The limit ends the loop if the stage does not change, and is
        // then the result.
        const int32_t stage = state.stage;
        int steps = 0;
        while (state.stage == stage && steps < limit) {
            e.step(table.data(), released);
            ++steps;
        }
        return steps;
    }

    EnvelopeSettings settings;
    EnvelopeRaw raw;
    EnvelopeState state;
    ShapeTable table;
    // Stays false in these tests; those that need the released behaviour pass true to step()
    // themselves.
    bool released = false;
};

struct TimeCase {
    float raw;
    float length;
};

// The cases cover both sides of the 1 ms floor: 5 x 0.01 x 0.4 = 0.02 s stands, while a raw value
// or a length of zero is raised to 0.001 s. The rates must follow the raised time, not the
// computed one.
TEST_F(EnvelopeTest, StageTimesAreRawTimesLengthWithAFloorAndRatesFollowThem) {
    const TimeCase cases[] = {
        {0.001f, 0.0625f},  // 0.0003125 s, raised to the floor
        {0.5f, 0.25f},     {0.4f, 0.01f}, {1.0f, 1.0f},
        {0.0f, 1.0f},      {0.5f, 0.0f},  {0.023f, 0.099f},
    };
    for (const TimeCase& c : cases) {
        configure(c.raw, c.raw, 0.5f, c.raw, c.length);
        const double seconds = expect::stageSeconds(c.raw, c.length);
        for (float time :
             {settings.attackTime.load(), settings.decayTime.load(), settings.releaseTime.load()}) {
            EXPECT_FLOAT_EQ(time, seconds) << "raw " << c.raw << " length " << c.length;
        }
        for (float r :
             {state.attackRate.load(), state.decayRate.load(), state.releaseRate.load()}) {
            EXPECT_FLOAT_EQ(r, expect::rate(seconds)) << "raw " << c.raw << " length " << c.length;
        }
        EXPECT_FLOAT_EQ(settings.length, 5.0f * c.length);
    }
}

// 5 x 0.0625 x 0.001 is 0.0003125 s and is raised, while the decay of 5 x 0.0625 x 0.304 = 0.095 s
// is left as computed.
TEST_F(EnvelopeTest, TheProgramSixAttackIsRaisedToOneMillisecond) {
    configure(0.001f, 0.304f, 0.0f, 0.304f, 0.0625f);
    EXPECT_FLOAT_EQ(settings.attackTime, 0.001f);
    EXPECT_FLOAT_EQ(settings.decayTime, 5.0 * 0.0625 * 0.304);
}

TEST_F(EnvelopeTest, AValueThatIsNotANumberGivesTheMinimumTime) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    configure(nan, nan, 0.5f, nan, 1.0f);
    EXPECT_FLOAT_EQ(settings.attackTime, 0.001f);
    EXPECT_FLOAT_EQ(settings.decayTime, 0.001f);
    EXPECT_FLOAT_EQ(settings.releaseTime, 0.001f);
    EXPECT_TRUE(std::isfinite(state.attackRate.load()));

    // A length that is not a number spoils the product for every stage, so ordinary raw times fall
    // to the minimum as well.
    configure(0.5f, 0.5f, 0.5f, 0.5f, nan);
    EXPECT_FLOAT_EQ(settings.attackTime, 0.001f);
    EXPECT_FLOAT_EQ(state.releaseRate, expect::rate(0.001));
}

// At length 0.1 the attack is 0.1 s; at 0.5 it must be 2.5 x 0.2 = 0.5 s. Working from the stored
// raw value keeps repeated length changes from piling up.
TEST_F(EnvelopeTest, ALengthChangeRecomputesAllThreeTimesFromTheirRawValues) {
    configure(0.2f, 0.4f, 0.5f, 0.8f, 0.1f);
    amplitude().setLength(0.5f, kRate);
    EXPECT_FLOAT_EQ(settings.attackTime, 2.5 * 0.2);
    EXPECT_FLOAT_EQ(settings.decayTime, 2.5 * 0.4);
    EXPECT_FLOAT_EQ(settings.releaseTime, 2.5 * 0.8);
    EXPECT_FLOAT_EQ(state.decayRate, expect::rate(2.5 * 0.4));
    EXPECT_FLOAT_EQ(raw.attack, 0.2f);

    // An attack change alone uses the current length and leaves the others.
    amplitude().setAttack(0.6f, kRate);
    EXPECT_FLOAT_EQ(settings.attackTime, 2.5 * 0.6);
    EXPECT_FLOAT_EQ(state.attackRate, expect::rate(2.5 * 0.6));
    EXPECT_FLOAT_EQ(settings.decayTime, 2.5 * 0.4);
}

TEST_F(EnvelopeTest, SustainChangesOnlyTheSustainLevel) {
    configure(0.2f, 0.4f, 0.5f, 0.8f, 0.1f);
    const EnvelopeSettings before = settings;
    const float attackRate = state.attackRate;
    amplitude().setSustain(0.75f);
    EXPECT_FLOAT_EQ(settings.sustain, 0.75f);
    // Compared exactly, since a value that was not touched must not differ even by rounding.
    EXPECT_EQ(settings.attackTime.load(), before.attackTime.load());
    EXPECT_EQ(settings.length.load(), before.length.load());
    EXPECT_EQ(state.attackRate.load(), attackRate);
}

// Twice the sample rate means half the movement per step, so the stage times in seconds stay the
// same. The position counts table entries and not samples, so it remains valid and a sounding note
// goes on from where it was.
TEST_F(EnvelopeTest, ANewSampleRateScalesEveryRateAndKeepsStageAndPosition) {
    configure(0.2f, 0.4f, 0.3f, 0.8f, 0.1f);
    place(kStageDecay, 1234.5f, 0.6f);
    const float attack = state.attackRate, decay = state.decayRate, release = state.releaseRate;

    amplitude().applySampleRate(2.0f * kRate);

    EXPECT_FLOAT_EQ(state.attackRate, attack / 2.0f);
    EXPECT_FLOAT_EQ(state.decayRate, decay / 2.0f);
    EXPECT_FLOAT_EQ(state.releaseRate, release / 2.0f);
    EXPECT_EQ(state.stage, kStageDecay);
    EXPECT_EQ(state.position, 1234.5f);
    EXPECT_EQ(state.value, 0.6f);
    EXPECT_FLOAT_EQ(settings.length, 0.5f);
    EXPECT_FLOAT_EQ(settings.sustain, 0.3f);
    EXPECT_FLOAT_EQ(settings.attackTime, 0.5 * 0.2);
}

struct RoundingCase {
    float position;
    int index;
};

// Ties tell the rounding modes apart: 0.5 goes to 0 and 2.5 to 2, where rounding halves up would
// give 1 and 3. Positions at 1023.5 and 1024.5 both land on 1024.
TEST(NearestTableIndex, RoundsToTheNearestWithTiesToEven) {
    const RoundingCase cases[] = {
        {0.0f, 0},       {0.4f, 0},       {0.5f, 0},       {0.6f, 1},       {1.5f, 2},
        {2.5f, 2},       {3.5f, 4},       {2.49f, 2},      {2.51f, 3},      {1023.5f, 1024},
        {1024.5f, 1024}, {2046.5f, 2046}, {2047.0f, 2047}, {2045.5f, 2046},
    };
    for (const RoundingCase& c : cases) {
        EXPECT_EQ(nearestTableIndex(c.position), c.index) << "position " << c.position;
    }
}

// The value belongs to the position before the move, hence rising(p) and not rising(p + move). The
// stage lasts 0.15 s, so a step moves about 1.55 positions, and even 2043.5 stays short of the end
// at 2046.
TEST_F(EnvelopeTest, AttackReadsTheCurveTowardsTheEntryAboveAndThenMoves) {
    configure(0.3f, 0.4f, 0.5f, 0.8f, 0.1f);
    const double move = 5.0 * expect::rate(5.0 * 0.1 * 0.3);
    for (float p : {0.0f, 2.5f, 3.5f, 100.25f, 1023.5f, 1024.0f, 2000.75f, 2043.5f}) {
        place(kStageAttack, p);
        amplitude().step(table.data(), false);
        EXPECT_FLOAT_EQ(state.value, expect::rising(p)) << "position " << p;
        EXPECT_FLOAT_EQ(state.position, p + move) << "position " << p;
        EXPECT_EQ(state.stage, kStageAttack);
    }
}

// The curve does not begin at zero, so the first step after a start already gives a small level.
TEST_F(EnvelopeTest, TheFirstAttackStepGivesTheCurvesLowestValue) {
    configure(0.3f, 0.4f, 0.5f, 0.8f, 0.1f);
    amplitude().start();
    amplitude().step(table.data(), false);
    EXPECT_NEAR(state.value, 0.0018640, 5e-8);
}

// The curve is squeezed into the range from the sustain level to 1: with sustain 0.3, a curve
// value of 0.5 gives 0.3 + 0.7 x 0.5 = 0.65.
TEST_F(EnvelopeTest, DecayReadsTheCurveTowardsTheEntryBelowAboveTheSustain) {
    const float sustain = 0.3f;
    configure(0.3f, 0.4f, sustain, 0.8f, 0.1f);
    const double move = 5.0 * expect::rate(5.0 * 0.1 * 0.4);
    for (float p : {2047.0f, 2046.0f, 1500.25f, 1000.75f, 2.5f, 3.5f}) {
        place(kStageDecay, p);
        amplitude().step(table.data(), false);
        EXPECT_FLOAT_EQ(state.value, sustain + (1.0 - sustain) * expect::falling(p))
            << "position " << p;
        // Leaving the decay sets the position back to 2047, so the move can be checked only while
        // the stage lasts.
        if (state.stage == kStageDecay) {
            EXPECT_FLOAT_EQ(state.position, p - move) << "position " << p;
        }
    }
}

TEST_F(EnvelopeTest, TheAttackEndsPastPosition2046AndTheDecayStartDependsOnTheEnvelope) {
    configure(0.3f, 0.4f, 0.5f, 0.8f, 0.1f);
    // Taken from the stored rate in float, so that the sums at the boundary below match those of
    // the step.
    const float move = static_cast<float>(5.0 * state.attackRate);

    place(kStageAttack, 2046.0f - move);  // lands exactly on 2046: not past it
    amplitude().step(table.data(), false);
    EXPECT_EQ(state.stage, kStageAttack);

    // Floats near 2045 lie about 0.0001 apart, so 0.01 is enough to get past the boundary without
    // being rounded away.
    place(kStageAttack, 2046.0f - move + 0.01f);
    amplitude().step(table.data(), false);
    EXPECT_EQ(state.stage, kStageDecay);
    EXPECT_EQ(state.position, 2046.0f);

    place(kStageAttack, 2046.0f - move + 0.01f);
    pitch().step(table.data(), false);
    EXPECT_EQ(state.stage, kStageDecay);
    EXPECT_EQ(state.position, 2047.0f);
}

TEST_F(EnvelopeTest, TheDecayEndsBelowPositionOneAndTheSustainHoldsItsLevel) {
    configure(0.3f, 0.4f, 0.25f, 0.8f, 0.1f);
    const float move = static_cast<float>(5.0 * state.decayRate);

    place(kStageDecay, 1.0f + move);  // lands exactly on 1: not below it
    amplitude().step(table.data(), false);
    EXPECT_EQ(state.stage, kStageDecay);

    // Starting from exactly 1, this step drops below 1 and ends the decay.
    amplitude().step(table.data(), false);
    EXPECT_EQ(state.stage, kStageSustain);
    EXPECT_EQ(state.position, 2047.0f);

    amplitude().step(table.data(), false);
    EXPECT_EQ(state.value, 0.25f);

    // A new sustain level replaces the old one at the next step.
    amplitude().setSustain(0.0f);
    amplitude().step(table.data(), false);
    EXPECT_EQ(state.value, 0.0f);
    EXPECT_EQ(state.position, 2047.0f);
}

// A step moves about 232.2 positions: eight reach 1858 and the ninth 2090, past 2046. At six
// samples a step the attack takes 54 samples, about 1.2 ms, though the stage time says 1 ms.
TEST_F(EnvelopeTest, TheMinimumAttackAt44100HzTakesNineSteps) {
    configure(0.001f, 0.304f, 0.0f, 0.304f, 0.0625f);
    amplitude().start();
    const int steps = stepsInStage(amplitude());
    // Each step moves 5 x 2048 / (44100 x 0.001) positions; the attack ends once past 2046.
    const double move = 5.0 * expect::rate(0.001);
    EXPECT_EQ(steps, static_cast<int>(std::floor(2046.0 / move)) + 1);
    EXPECT_EQ(steps, 9);
    EXPECT_EQ(steps * kSamplesPerStep, 54);
}

// A step covers six samples but moves five rates, which stretches the sweep by 6/5. For an attack
// of 0.1 s that is 882 steps, or 5292 samples, 0.12 s. The factor 2046/2048 is there because the
// attack ends before the table does.
TEST_F(EnvelopeTest, AFullSweepTakesOnePointTwoTimesTheStageTime) {
    const float lengthParameter = 0.2f;  // 1 s
    for (float attack : {0.05f, 0.1f, 0.5f}) {
        configure(attack, attack, 0.0f, attack, lengthParameter);
        amplitude().start();
        const int steps = stepsInStage(amplitude());
        const double seconds = steps * kSamplesPerStep / expect::kSampleRate;
        const double expected = 1.2 * attack * (2046.0 / 2048.0);
        // The attack can end only on a whole step, so the measured time may be up to one step
        // longer.
        EXPECT_NEAR(seconds, expected, kSamplesPerStep / expect::kSampleRate) << attack;
    }
}

// With the flag set, neither value nor position may change, even though the stage is still attack
// or decay.
TEST_F(EnvelopeTest, WhileReleasedAttackAndDecayStandStill) {
    configure(0.3f, 0.4f, 0.5f, 0.8f, 0.1f);
    for (int32_t stage : {kStageAttack, kStageDecay}) {
        place(stage, 700.0f, 0.123f);
        amplitude().step(table.data(), true);
        EXPECT_EQ(state.value, 0.123f);
        EXPECT_EQ(state.position, 700.0f);
        EXPECT_EQ(state.stage, stage);
    }
}

// The level at the moment of release becomes the release's scale. The curve's top is about 0.998,
// so the first step gives roughly 0.7 x 0.998 = 0.6986, a drop too small to matter.
TEST_F(EnvelopeTest, AReleaseFromDecayStartsAtTheTopAtNearlyTheLevelReached) {
    configure(0.3f, 0.4f, 0.5f, 0.8f, 0.1f);
    place(kStageDecay, 800.0f, 0.7f);
    amplitude().release();
    EXPECT_EQ(state.stage, kStageRelease);
    EXPECT_EQ(state.position, 2047.0f);
    EXPECT_EQ(state.releaseStart, 0.7f);

    amplitude().step(table.data(), true);
    EXPECT_FLOAT_EQ(state.value, 0.7 * expect::falling(2047.0));
    EXPECT_NEAR(state.value / 0.7f, 0.998, 5e-4);
}

TEST_F(EnvelopeTest, AReleaseFromSustainStartsAtTheTopFromTheLastStepsValue) {
    configure(0.3f, 0.4f, 0.5f, 0.8f, 0.1f);
    place(kStageSustain, 2047.0f, 0.5f);
    amplitude().release();
    EXPECT_EQ(state.position, 2047.0f);
    EXPECT_EQ(state.releaseStart, 0.5f);
    amplitude().step(table.data(), true);
    EXPECT_FLOAT_EQ(state.value, 0.5 * expect::falling(2047.0));
}

// A release from the attack keeps its position instead of going to the top. At 1024 the falling
// curve is one half, so the level drops at once from 0.49 to 0.245. From there 1023 positions
// remain down to 1, against 2046 from the top.
TEST_F(EnvelopeTest, AReleaseFromTheAttackMiddleStartsAtHalfTheLevelAndTakesHalfTheTime) {
    configure(0.3f, 0.4f, 0.5f, 1.0f, 0.2f);  // a long release: 1 s
    place(kStageAttack, 1024.0f, 0.49f);
    amplitude().release();
    EXPECT_EQ(state.position, 1024.0f);
    const int fromMiddle = stepsInStage(amplitude());

    // The run above used up the state, so the same release is set up again to look at its first
    // step.
    place(kStageAttack, 1024.0f, 0.49f);
    amplitude().release();
    amplitude().step(table.data(), true);
    EXPECT_FLOAT_EQ(state.value, 0.49f * 0.5f);

    place(kStageDecay, 1500.0f, 0.8f);
    amplitude().release();
    const int fromTop = stepsInStage(amplitude());
    // Both counts are rounded to whole steps, and the tolerance of two steps in the longer run
    // allows for that.
    EXPECT_NEAR(static_cast<double>(fromMiddle) / fromTop, 1023.0 / 2046.0, 2.0 / fromTop);
}

// These positions round to index 0, 0.5 included because ties go to even, and there is no entry
// below it. The expected level averages entry 0 with 1 instead.
TEST_F(EnvelopeTest, BelowIndexHalfTheReleaseUsesTheFirstEntry) {
    configure(0.3f, 0.4f, 0.5f, 0.8f, 0.1f);
    for (float p : {0.0f, 0.25f, 0.5f}) {
        place(kStageAttack, p, 0.4f);
        amplitude().release();
        amplitude().step(table.data(), true);
        EXPECT_FLOAT_EQ(state.value, 0.4 * (expect::entry(0) + 1.0) / 2.0) << "position " << p;
    }
}

TEST_F(EnvelopeTest, TheEndOfTheReleaseIsReportedAndLeavesStageZeroStill) {
    configure(0.3f, 0.4f, 0.5f, 0.8f, 0.1f);
    place(kStageDecay, 1000.0f, 0.5f);
    amplitude().release();
    bool ended = false;
    int steps = 0;
    // The bound is far above the roughly 3500 steps this 0.4 s release needs; it only stops a
    // release that does not end.
    while (!ended && steps < 100000) {
        ended = amplitude().step(table.data(), true);
        ++steps;
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(state.stage, kStageAttack);
    EXPECT_EQ(state.position, 0.0f);
    const float last = state.value;
    EXPECT_GT(last, 0.0f);
    EXPECT_LT(last, 0.5f * 0.01f);

    // The released flag keeps the attack from running: the value holds.
    for (int k = 0; k < 10; ++k) EXPECT_FALSE(pitch().step(table.data(), true));
    EXPECT_EQ(state.value, last);
    EXPECT_EQ(state.position, 0.0f);
}

// A restart moves only stage and position. The old level of 0.2 stays readable until the next step
// computes a new one.
TEST_F(EnvelopeTest, StartKeepsTheValueAndTheReleaseStart) {
    configure(0.3f, 0.4f, 0.5f, 0.8f, 0.1f);
    place(kStageRelease, 900.0f, 0.2f);
    state.releaseStart = 0.6f;
    amplitude().start();
    EXPECT_EQ(state.stage, kStageAttack);
    EXPECT_EQ(state.position, 0.0f);
    EXPECT_EQ(state.value, 0.2f);
    EXPECT_EQ(state.releaseStart, 0.6f);
}

}  // namespace
