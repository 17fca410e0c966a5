/*
 * Exercises one ToneVoice directly and compares its oscillator, envelopes and frequencies with
 * values from synth_expectations.h. render() advances the oscillator on each call but steps the
 * envelopes only when the step countdown is at 0, once in kSamplesPerStep calls, so tests count
 * renders to land just before or after a step. Three frequencies matter: the note's own, the
 * current one that bends and the pitch envelope change, and the applied one that render() has
 * caught up with. Tests that render call start() first, which sets the oscillator going from u =
 * 1, w = 0.
 */
#include "tone_voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "shape_table.h"
#include "synth_expectations.h"

namespace {

using expect::Parameters;

// Octave factor 1, a one-second time scale for both envelopes, pitch envelope off.
constexpr Parameters kPlain = {0.5f, 0.1f, 0.2f,  0.5f, 0.3f, 0.2f,
                               0.1f, 0.2f, 0.25f, 0.3f, 0.2f, 0.0f};

class ToneVoiceTest : public ::testing::Test {
protected:
    void SetUp() override { expect::applyParameters(voice, kPlain); }

    void renderTimes(int count) {
        for (int k = 0; k < count; ++k) voice.render();
    }

    // Renders until the given envelope stage is reached (or a limit passes).
    void renderUntilPitchStage(int32_t stage, int limit = 1000000) {
        for (int k = 0; k < limit && voice.getPitchState().stage != stage; ++k) voice.render();
        // A failed ASSERT leaves only this helper, so the calling test goes on with its remaining
        // checks.
        ASSERT_EQ(voice.getPitchState().stage, stage);
    }

    // The oscillator coefficient is 2 sin(pi f / sr), about 0.06268 for 440 Hz at 44100 Hz. The
    // frequency is rounded to float first because the voice reports its frequencies as floats.
    float coefficientFor(double hz, double sampleRate = expect::kSampleRate) const {
        return static_cast<float>(2.0 *
                                  std::sin(std::acos(-1.0) * static_cast<float>(hz) / sampleRate));
    }

    // The voice is given a pointer into the table, so the table is declared first: members are
    // built in order of declaration and destroyed in reverse.
    ShapeTable table;
    ToneVoice voice{44100.0f, table.data()};
};

// No parameters are applied to this voice, so its envelope rates are still 0. The fixture's own
// voice would already have rates from kPlain.
TEST_F(ToneVoiceTest, ANewVoiceIsIdleWithEveryNumericFieldZero) {
    const ToneVoice fresh(48000.0f, table.data());
    EXPECT_FALSE(fresh.isActive());
    EXPECT_EQ(fresh.getStepCountdown(), 0);
    EXPECT_EQ(fresh.getNoteFrequency(), 0.0f);
    EXPECT_EQ(fresh.getCoefficient(), 0.0f);
    EXPECT_EQ(fresh.getU(), 0.0f);
    EXPECT_EQ(fresh.getAmplitudeState().value, 0.0f);
    EXPECT_EQ(fresh.getAmplitudeState().attackRate, 0.0f);
    EXPECT_EQ(fresh.getSampleRate(), 48000.0f);
}

// A start leaves the three frequencies equal, so the first render sees no frequency change and
// does not rescale the oscillator.
TEST_F(ToneVoiceTest, StartSetsFrequencyOscillatorAndBothEnvelopes) {
    voice.start(69, 1.0f);
    EXPECT_TRUE(voice.isActive());
    EXPECT_FALSE(voice.isReleased());
    EXPECT_EQ(voice.getNote(), 69);
    EXPECT_EQ(voice.getNoteFrequency(), 440.0f);
    EXPECT_EQ(voice.getCurrentFrequency(), 440.0f);
    EXPECT_EQ(voice.getAppliedFrequency(), 440.0f);
    EXPECT_EQ(voice.getU(), 1.0f);
    EXPECT_EQ(voice.getW(), 0.0f);
    EXPECT_FLOAT_EQ(voice.getCoefficient(), coefficientFor(440.0));
    for (const EnvelopeState* s : {&voice.getAmplitudeState(), &voice.getPitchState()}) {
        EXPECT_EQ(s->stage, kStageAttack);
        EXPECT_EQ(s->position, 0.0f);
    }
}

// A fresh voice has a step countdown of 0, so the envelope level is computed before the first
// sample goes out. With w = 0 the oscillator stays at its peak of 1, and the sample equals the
// level at table position 0.
TEST_F(ToneVoiceTest, TheFirstRenderStepsAtOnceAndStartsAtThePositivePeak) {
    voice.start(69, 1.0f);
    const float first = voice.render();
    EXPECT_EQ(voice.getStepCountdown(), kSamplesPerStep - 1);
    EXPECT_EQ(voice.getU(), 1.0f);  // 1 - c x 0
    EXPECT_NEAR(first, 0.0018640, 5e-8);
    EXPECT_FLOAT_EQ(first, expect::rising(0.0));
}

TEST_F(ToneVoiceTest, TheOutputIsAmplitudeTimesVelocityTimesTheOscillator) {
    // Velocity 1 and 0.5 side by side: halving is exact in float. The first
    // sample is the level at the start of the attack on the oscillator's peak;
    // middle C (261.63 Hz) then crosses zero every 84.3 samples from 42.1.
    ToneVoice full{44100.0f, table.data()};
    expect::applyParameters(full, kPlain);
    voice.start(60, 0.5f);
    full.start(60, 1.0f);
    for (int k = 0; k < 200; ++k) {
        const float out = voice.render();
        const float fullOut = full.render();
        EXPECT_EQ(out, 0.5f * fullOut) << k;
        if (k == 0) {
            EXPECT_NEAR(fullOut, 0.0018640, 5e-8);
        }
        // The envelope level is above zero throughout, so the sign of the output is the sign of
        // the oscillator. Samples 42, 126 and 127 lie beside a zero crossing and are left
        // unchecked.
        if (k < 42 || k > 127) {
            EXPECT_GT(fullOut, 0.0f) << k;
        } else if (k > 42 && k < 126) {
            EXPECT_LT(fullOut, 0.0f) << k;
        }
    }
}

struct OctaveCase {
    float value;
    float factor;
};

TEST_F(ToneVoiceTest, TheOctaveValueSelectsTheFactorForNotesStartedLater) {
    const OctaveCase cases[] = {
        {0.0f, 0.25f}, {0.19f, 0.25f}, {0.2f, 0.5f},  {0.39f, 0.5f}, {0.4f, 1.0f},
        {0.59f, 1.0f}, {0.6f, 2.0f},   {0.79f, 2.0f}, {0.8f, 4.0f},  {1.0f, 4.0f},
    };
    for (const OctaveCase& c : cases) {
        voice.setParameter(kParamOctave, c.value);
        EXPECT_EQ(voice.getOctaveFactor(), c.factor) << c.value;
        voice.start(69, 1.0f);
        EXPECT_FLOAT_EQ(voice.getNoteFrequency(), 440.0 * c.factor) << c.value;
    }
}

TEST_F(ToneVoiceTest, AnOctaveChangeLeavesASoundingNoteAtItsPitch) {
    voice.start(69, 1.0f);
    renderTimes(10);
    // The factor is read when a note starts, so the sounding note stays at 440 Hz and only the
    // restart below gives 440 x 4 = 1760 Hz.
    voice.setParameter(kParamOctave, 1.0f);
    renderTimes(10);
    EXPECT_EQ(voice.getCurrentFrequency(), 440.0f);
    EXPECT_EQ(voice.getNoteFrequency(), 440.0f);
    voice.start(69, 1.0f);
    EXPECT_EQ(voice.getNoteFrequency(), 1760.0f);
}

struct StartRateCase {
    float voiceRate;
    float rateAtStart;
};

TEST_F(ToneVoiceTest, AVoiceBelow11025HzTakes44100HzWhenANoteStarts) {
    const StartRateCase cases[] = {
        {8000.0f, 44100.0f}, {11024.0f, 44100.0f}, {11025.0f, 11025.0f}, {96000.0f, 96000.0f}};
    for (const StartRateCase& c : cases) {
        // The voice accepts a low rate without complaint and replaces it only in start(). The
        // replacement has to come before the coefficient is worked out, or 440 Hz would be tuned
        // for 8000 Hz.
        voice.applySampleRate(c.voiceRate);
        EXPECT_EQ(voice.getSampleRate(), c.voiceRate);
        voice.start(69, 1.0f);
        EXPECT_EQ(voice.getSampleRate(), c.rateAtStart);
        EXPECT_FLOAT_EQ(voice.getCoefficient(), coefficientFor(440.0, c.rateAtStart));
    }
}

struct BendCase {
    float bend;
    double knownHz;  // 0 where only the formula is checked
};

TEST_F(ToneVoiceTest, TheBendInterpolatesInHertzTwoSemitonesEitherWay) {
    const BendCase cases[] = {{1.0f, 293.665}, {0.75f, 277.645}, {0.5f, 261.626},
                              {0.25f, 0.0},    {0.0f, 233.082},  {16383.0f / 16384.0f, 0.0},
                              {0.125f, 0.0}};
    const double f0 = expect::noteHz(60);
    for (const BendCase& c : cases) {
        voice.start(60, 1.0f);
        voice.bend(c.bend);
        double expected = f0;
        // Below and above the centre the spans differ, about 28.5 Hz down and 32.0 Hz up, so the
        // two halves are worked out separately.
        if (c.bend > 0.5f) expected = f0 + (expect::noteHz(62) - f0) * 2.0 * (c.bend - 0.5);
        if (c.bend < 0.5f) expected = f0 - (f0 - expect::noteHz(58)) * 2.0 * (0.5 - c.bend);
        EXPECT_FLOAT_EQ(voice.getCurrentFrequency(), expected) << c.bend;
        if (c.knownHz > 0.0) {
            EXPECT_NEAR(voice.getCurrentFrequency(), c.knownHz, 1e-3) << c.bend;
        }
        EXPECT_FLOAT_EQ(voice.getCoefficient(), coefficientFor(voice.getCurrentFrequency()));
        // The note's own frequency stays unbent, so a later bend starts from it again and bends do
        // not add up.
        EXPECT_EQ(voice.getNoteFrequency(), static_cast<float>(f0));
    }
}

TEST_F(ToneVoiceTest, TheBendAimsAtTheCurrentOctaveFactor) {
    voice.start(60, 1.0f);
    voice.setParameter(kParamOctave, 0.7f);  // factor 2 for later notes
    voice.bend(1.0f);
    EXPECT_FLOAT_EQ(voice.getCurrentFrequency(), expect::noteHz(62) * 2.0);
}

TEST_F(ToneVoiceTest, BentFrequenciesBelow50HzAreRaisedTo50Hz) {
    voice.start(20, 1.0f);  // 25.96 Hz
    // A centred wheel is not a no-op: it runs the same path as other bends, including the 50 Hz
    // floor. The full bend below aims at note 22, about 29.1 Hz, which is also under the floor.
    voice.bend(0.5f);
    EXPECT_EQ(voice.getCurrentFrequency(), 50.0f);
    EXPECT_FLOAT_EQ(voice.getCoefficient(), coefficientFor(50.0));
    voice.bend(1.0f);
    EXPECT_EQ(voice.getCurrentFrequency(), 50.0f);
}

TEST_F(ToneVoiceTest, TheOutermostNotesBendTowardsTheRuleContinuedBeyondTheTable) {
    voice.setParameter(kParamOctave, 0.5f);
    // Two semitones above these notes are 128 and 129, outside the MIDI range, so the target has
    // to come from the formula and not from a 128-entry lookup.
    for (int note : {126, 127}) {
        voice.start(note, 1.0f);
        voice.bend(1.0f);
        EXPECT_FLOAT_EQ(voice.getCurrentFrequency(), expect::noteHz(note + 2)) << note;
        voice.bend(0.75f);
        EXPECT_FLOAT_EQ(voice.getCurrentFrequency(),
                        (expect::noteHz(note) + expect::noteHz(note + 2)) / 2.0)
            << note;
    }
    // Below the table any target lies under the floor, even four octaves up.
    voice.setParameter(kParamOctave, 1.0f);
    for (int note : {0, 1}) {
        voice.start(note, 1.0f);
        voice.bend(0.0f);
        EXPECT_EQ(voice.getCurrentFrequency(), 50.0f) << note;
    }
}

TEST_F(ToneVoiceTest, ABendLastsOnlyUntilTheNextStepWhileThePitchEnvelopeIsOn) {
    voice.setParameter(kParamPitchDepth, 0.5f);
    voice.start(69, 1.0f);
    voice.render();  // first step
    const float enveloped = voice.getCurrentFrequency();
    voice.bend(1.0f);
    const float bent = voice.getCurrentFrequency();
    ASSERT_NE(bent, enveloped);
    // The bend came right after a step, so these five renders pass without another one and the
    // bent frequency survives. The sixth render steps the pitch envelope and rebuilds the
    // frequency from the note's 440 Hz, dropping the bend.
    renderTimes(kSamplesPerStep - 1);
    EXPECT_EQ(voice.getCurrentFrequency(), bent);
    voice.render();
    const double e = voice.getPitchState().value;
    EXPECT_FLOAT_EQ(voice.getCurrentFrequency(), 440.0 * 4.0 * e * 0.5 + 440.0 * 0.5);
}

// With depth 0 the pitch envelope does not step, so nothing overwrites the bent frequency, about
// 392 Hz here. After rendering, the applied frequency has caught up with it.
TEST_F(ToneVoiceTest, WithoutThePitchEnvelopeABendStaysUntilTheNextBend) {
    voice.start(69, 1.0f);
    voice.bend(0.0f);
    const float bent = voice.getCurrentFrequency();
    renderTimes(100);
    EXPECT_EQ(voice.getCurrentFrequency(), bent);
    EXPECT_EQ(voice.getAppliedFrequency(), bent);
}

// Undoes one oscillator step, giving the state the oscillator started from.
void undoOscillator(float c, float u, float w, double& u0, double& w0) {
    // The recursion updates u first and then w from the new u, so w has to be undone first, while
    // u still holds the value it was updated with.
    w0 = w - static_cast<double>(c) * u;
    u0 = u + static_cast<double>(c) * w0;
}

struct LevelCase {
    float u, w;
    bool bend;
    double u0, w0;  // state the oscillator is expected to start from
};

TEST_F(ToneVoiceTest, AFrequencyChangeBringsTheLevelSumDownToOne) {
    const LevelCase cases[] = {
        {0.8f, 0.6f, true, 0.5714286, 0.4285714},
        {-0.8f, 0.6f, true, -0.5714286, 0.4285714},
        {0.6f, 0.3f, true, 0.6, 0.3},   // sum below 1: untouched
        {0.8f, 0.6f, false, 0.8, 0.6},  // no frequency change: untouched
    };
    for (const LevelCase& c : cases) {
        voice.start(69, 1.0f);
        voice.render();
        if (c.bend) voice.bend(0.75f);
        // The state is set after the bend and just before the render that notices the change, so
        // the level correction works on exactly these numbers.
        voice.setOscillatorState(c.u, c.w);
        voice.render();
        double u0 = 0.0, w0 = 0.0;
        undoOscillator(voice.getCoefficient(), voice.getU(), voice.getW(), u0, w0);
        EXPECT_NEAR(u0, c.u0, 2e-7) << c.u << " " << c.w << " " << c.bend;
        EXPECT_NEAR(w0, c.w0, 2e-7) << c.u << " " << c.w << " " << c.bend;
        EXPECT_EQ(voice.getAppliedFrequency(), voice.getCurrentFrequency());
    }
}

TEST_F(ToneVoiceTest, TheOscillatorRecursionUsesTheNewU) {
    voice.start(69, 1.0f);
    const float c = voice.getCoefficient();
    double u = 1.0, w = 0.0;
    for (int k = 0; k < 50; ++k) {
        voice.render();
        u = u - c * w;
        // The order of the two updates matters. With the old u here the swing would grow by a
        // factor of sqrt(1 + c x c) per sample, about 10 percent over these 50 renders.
        w = w + c * u;
        EXPECT_NEAR(voice.getU(), u, 1e-5) << k;
        EXPECT_NEAR(voice.getW(), w, 1e-5) << k;
    }
}

// The frequency is the note's times 1 - d + 4 d e, where e starts at 0.001864. Depth 0.5 therefore
// begins near 440 x 0.5037 = 221.6 Hz. At depth 1 the result is only about 3.3 Hz, so the 50 Hz
// floor takes over and the approximate check is skipped.
TEST_F(ToneVoiceTest, ThePitchEnvelopeSweepsFromNearlyTheNoteDownByTheDepth) {
    for (float depth : {0.25f, 0.5f, 0.75f, 1.0f}) {
        ToneVoice voice(44100.0f, table.data());  // a new voice steps at its first render
        expect::applyParameters(voice, kPlain);
        voice.setParameter(kParamPitchDepth, depth);
        voice.start(69, 1.0f);
        voice.render();
        const double e = expect::rising(0.0);
        const double expected = std::max(50.0, 440.0 * 4.0 * e * depth + 440.0 * (1.0 - depth));
        EXPECT_FLOAT_EQ(voice.getCurrentFrequency(), expected) << depth;
        if (expected > 50.0) {
            EXPECT_NEAR(voice.getCurrentFrequency(), 440.0 * (1.0 - depth + 0.0075 * depth), 0.05);
        }
        EXPECT_FLOAT_EQ(voice.getCoefficient(), coefficientFor(voice.getCurrentFrequency()));
    }
}

// With sustain 0.25 the factor 1 - d + 4 x d x 0.25 is 1 and the depth cancels out.
TEST_F(ToneVoiceTest, APitchSustainOfAQuarterRestsOnTheNoteForAnyDepth) {
    voice.setParameter(kParamPitchAttack, 0.01f);
    voice.setParameter(kParamPitchDecay, 0.01f);
    for (float depth : {0.1f, 0.435f, 0.58f, 1.0f}) {
        voice.setParameter(kParamPitchDepth, depth);
        voice.start(57, 1.0f);
        renderUntilPitchStage(kStageSustain);
        // Six more renders contain one further step, so the frequency is taken from a step made in
        // the sustain stage.
        renderTimes(kSamplesPerStep);
        EXPECT_FLOAT_EQ(voice.getCurrentFrequency(), 220.0f) << depth;
    }
}

// Here the factor is 1 - 1 + 4 x 1 x 0 = 0, and the floor turns 0 Hz into exactly 50 Hz.
TEST_F(ToneVoiceTest, FullDepthWithPitchSustainZeroSettlesAt50Hz) {
    voice.setParameter(kParamPitchAttack, 0.01f);
    voice.setParameter(kParamPitchDecay, 0.01f);
    voice.setParameter(kParamPitchSustain, 0.0f);
    voice.setParameter(kParamPitchDepth, 1.0f);
    voice.start(69, 1.0f);
    renderUntilPitchStage(kStageSustain);
    renderTimes(kSamplesPerStep);
    EXPECT_EQ(voice.getCurrentFrequency(), 50.0f);
}

TEST_F(ToneVoiceTest, ThePitchDecayBeginsAtTheTopAndTheAmplitudeDecayOneBelow) {
    // The depth must not be 0, or the pitch envelope would stand still. With equal attack times
    // both envelopes turn to decay in the same render, and only their starting positions differ.
    voice.setParameter(kParamPitchDepth, 0.5f);  // both envelopes: the same 0.1 s attack
    voice.start(69, 1.0f);
    for (int k = 0; k < 100000 && voice.getAmplitudeState().stage == kStageAttack; ++k) {
        voice.render();
    }
    EXPECT_EQ(voice.getAmplitudeState().stage, kStageDecay);
    EXPECT_EQ(voice.getPitchState().stage, kStageDecay);
    EXPECT_EQ(voice.getAmplitudeState().position, 2046.0f);
    EXPECT_EQ(voice.getPitchState().position, 2047.0f);
}

TEST_F(ToneVoiceTest, DepthZeroFreezesThePitchEnvelopeAndTheFrequency) {
    voice.setParameter(kParamPitchDepth, 0.6f);
    voice.start(69, 1.0f);
    // The first render steps and then one in six, so 121 renders make 21 steps and end right on
    // one. The sweep is then well away from 440 Hz.
    renderTimes(6 * 20 + 1);
    voice.setParameter(kParamPitchDepth, 0.0f);
    const float frequency = voice.getCurrentFrequency();
    const EnvelopeState pitch = voice.getPitchState();
    renderTimes(600);
    // Setting the depth to 0 freezes the sweep where it stands. The note does not return to 440
    // Hz.
    EXPECT_EQ(voice.getCurrentFrequency(), frequency);
    EXPECT_EQ(voice.getPitchState().position, pitch.position);
    EXPECT_EQ(voice.getPitchState().value, pitch.value);
    EXPECT_NE(frequency, 440.0f);
}

TEST_F(ToneVoiceTest, ANewSampleRateKeepsTheOldCoefficientUntilTheFrequencyChanges) {
    voice.start(69, 1.0f);
    renderTimes(100);
    const float coefficient = voice.getCoefficient();
    const EnvelopeState amplitude = voice.getAmplitudeState();
    const float pitchDecayRate = voice.getPitchState().decayRate;
    // The envelope rates follow the new rate at once, but the coefficient is recomputed only along
    // with a frequency. The centred bend at the end leaves 440 Hz unchanged and still refreshes
    // it.
    voice.applySampleRate(88200.0f);
    EXPECT_EQ(voice.getSampleRate(), 88200.0f);
    EXPECT_EQ(voice.getCoefficient(), coefficient);
    EXPECT_FLOAT_EQ(voice.getAmplitudeState().attackRate, amplitude.attackRate / 2.0f);
    EXPECT_FLOAT_EQ(voice.getAmplitudeState().releaseRate, amplitude.releaseRate / 2.0f);
    EXPECT_FLOAT_EQ(voice.getPitchState().decayRate, pitchDecayRate / 2.0f);
    EXPECT_EQ(voice.getAmplitudeState().stage, amplitude.stage);
    EXPECT_EQ(voice.getAmplitudeState().position, amplitude.position);
    renderTimes(100);
    EXPECT_EQ(voice.getCoefficient(), coefficient);
    voice.bend(0.5f);
    EXPECT_FLOAT_EQ(voice.getCoefficient(), coefficientFor(440.0, 88200.0));
}

TEST_F(ToneVoiceTest, ARestartedVoiceKeepsItsStepCountdownAndItsLastLevel) {
    voice.start(69, 1.0f);
    renderTimes(kSamplesPerStep * 30 + 3);  // countdown now 3
    const int32_t countdown = voice.getStepCountdown();
    ASSERT_EQ(countdown, kSamplesPerStep - 3);
    const float level = voice.getAmplitudeState().value;
    voice.start(72, 1.0f);
    EXPECT_EQ(voice.getStepCountdown(), countdown);
    // A restart keeps the countdown and the last level, so the new note sounds at the old level
    // for these three renders. The next render steps and drops it to the start of the attack
    // curve.
    for (int k = 0; k < countdown; ++k) {
        voice.render();
        EXPECT_EQ(voice.getAmplitudeState().value, level) << k;
    }
    voice.render();
    EXPECT_FLOAT_EQ(voice.getAmplitudeState().value, expect::rising(0.0));
}

TEST_F(ToneVoiceTest, TheEndOfTheAmplitudeReleaseMakesTheVoiceIdle) {
    voice.setParameter(kParamAmpAttack, 0.01f);
    voice.setParameter(kParamAmpDecay, 0.01f);
    voice.setParameter(kParamAmpRelease, 0.01f);
    voice.start(69, 1.0f);
    // Attack and decay take about 1058 renders, so 2000 are enough to reach sustain.
    renderTimes(2000);
    ASSERT_EQ(voice.getAmplitudeState().stage, kStageSustain);
    voice.release();
    EXPECT_TRUE(voice.isReleased());
    EXPECT_EQ(voice.getAmplitudeState().stage, kStageRelease);
    EXPECT_EQ(voice.getPitchState().stage, kStageRelease);
    int renders = 0;
    while (voice.isActive() && renders < 100000) {
        voice.render();
        ++renders;
    }
    EXPECT_FALSE(voice.isActive());
    // A finished release puts the stage back to attack, so the stage alone does not tell an idle
    // voice from a starting one; isActive() does. The release took its full 529 renders or so
    // although it began from a sustain level of 0.5.
    EXPECT_EQ(voice.getAmplitudeState().stage, kStageAttack);
    // 0.01 s release of a one-second length: 1.2 x 0.01 s from the top position.
    EXPECT_NEAR(renders, 1.2 * 0.01 * 44100.0, 2.0 * kSamplesPerStep);
}

TEST_F(ToneVoiceTest, ThePitchEnvelopeHoldsItsValueAfterItsReleaseEnds) {
    voice.setParameter(kParamPitchRelease, 0.005f);
    voice.setParameter(kParamPitchDepth, 0.5f);
    voice.start(69, 1.0f);
    renderTimes(1000);
    voice.release();
    // release() has just set the release stage, so seeing the attack stage here means the pitch
    // release has ended. That takes about 265 renders, while the amplitude release needs about
    // 15876, which is why the voice is still active below.
    renderUntilPitchStage(kStageAttack);
    const float value = voice.getPitchState().value;
    const float frequency = voice.getCurrentFrequency();
    renderTimes(600);
    EXPECT_TRUE(voice.isActive());
    EXPECT_EQ(voice.getPitchState().stage, kStageAttack);
    EXPECT_EQ(voice.getPitchState().position, 0.0f);
    EXPECT_EQ(voice.getPitchState().value, value);
    EXPECT_EQ(voice.getCurrentFrequency(), frequency);
}

// start() sets the frequency without the floor, so about 6.49 Hz stands while the depth is 0. A
// depth of 0.1 makes the next pitch step compute the frequency again, and that path raises it to
// 50 Hz.
TEST_F(ToneVoiceTest, AStartedNoteIsNotRaisedTo50HzUntilABendOrPitchStep) {
    voice.setParameter(kParamOctave, 0.0f);
    voice.start(20, 1.0f);  // 25.96 Hz x 1/4
    EXPECT_FLOAT_EQ(voice.getCurrentFrequency(), expect::noteHz(20) / 4.0);
    renderTimes(100);
    EXPECT_FLOAT_EQ(voice.getCurrentFrequency(), expect::noteHz(20) / 4.0);
    voice.setParameter(kParamPitchDepth, 0.1f);
    renderTimes(kSamplesPerStep);
    EXPECT_EQ(voice.getCurrentFrequency(), 50.0f);
}

TEST_F(ToneVoiceTest, ParametersOutsideTheTableAreIgnored) {
    // The value 0.9 differs from the settings checked below, so a write that strayed into one of
    // them would show: as an attack of 0.9 s, a depth of 0.9 or an octave factor of 4.
    voice.setParameter(-1, 0.9f);
    voice.setParameter(kNumToneParameters, 0.9f);
    // Still kPlain's: attack 5 x 0.2 x 0.1 s, depth 0, octave factor 1.
    EXPECT_FLOAT_EQ(voice.getAmplitudeSettings().attackTime.load(), 0.1f);
    EXPECT_EQ(voice.getPitchDepth(), 0.0f);
    EXPECT_EQ(voice.getOctaveFactor(), 1.0f);
}

}  // namespace
