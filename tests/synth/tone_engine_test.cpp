/*
 * Drives a ToneEngine through notes, bends, parameters and sample rates and checks which voices
 * react and when. A note-on claims a voice at once, but the voice is heard only after the engine
 * rebuilds its active list, once in kRendersPerRefresh renders. A voice therefore carries two
 * separate marks: the note slot, which the note-off clears, and the active flag, which lasts until
 * the release has run out. The fixture applies kHeld first, whose length values of 0.2 make raw
 * stage times equal to seconds.
 */
#include "tone_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "synth_expectations.h"

namespace {

using expect::Parameters;

// Octave factor 1, one-second time scales, pitch envelope off.
constexpr Parameters kHeld = {0.5f, 0.1f, 0.2f,  0.5f, 0.3f, 0.2f,
                              0.1f, 0.2f, 0.25f, 0.3f, 0.2f, 0.0f};

class ToneEngineTest : public ::testing::Test {
protected:
    void SetUp() override { expect::applyParameters(engine, kHeld); }

    void renderTimes(int count) {
        for (int k = 0; k < count; ++k) engine.render();
    }

    // Asks the voices themselves, so a note counts from its note-on. getActiveCount() would lag
    // behind, since it changes only when the engine rebuilds its list.
    int activeVoices() const {
        int count = 0;
        for (int i = 0; i < kNumVoices; ++i) count += engine.getVoice(i).isActive() ? 1 : 0;
        return count;
    }

    ToneEngine engine{44100.0f};
};

struct ConstructionRateCase {
    float requested;
    float taken;
};

// The bound is inclusive: 15999 is replaced and 16000 kept. NaN has to end up at 44100 too,
// although it compares false with every number. The first and last voice show that the replaced
// rate, not the requested one, is handed on.
TEST(ToneEngineConstruction, RatesBelow16000HzAreReplacedBy44100Hz) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ConstructionRateCase cases[] = {
        {8000.0f, 44100.0f},  {15999.0f, 44100.0f}, {16000.0f, 16000.0f},  {44100.0f, 44100.0f},
        {96000.0f, 96000.0f}, {0.0f, 44100.0f},     {-48000.0f, 44100.0f}, {nan, 44100.0f},
    };
    for (const ConstructionRateCase& c : cases) {
        const ToneEngine engine(c.requested);
        EXPECT_EQ(engine.getSampleRate(), c.taken) << c.requested;
        EXPECT_EQ(engine.getVoice(0).getSampleRate(), c.taken) << c.requested;
        EXPECT_EQ(engine.getVoice(kNumVoices - 1).getSampleRate(), c.taken) << c.requested;
    }
}

// A refresh countdown of 5 means five renders pass before the sixth rebuilds the active list. The
// step countdown of 0 makes a voice step its envelopes on its very first render.
TEST(ToneEngineConstruction, StartsWithEveryVoiceIdleAndEverySlotFree) {
    const ToneEngine engine(48000.0f);
    EXPECT_EQ(engine.getRefreshCountdown(), 5);
    EXPECT_EQ(engine.getActiveCount(), 0);
    for (int i = 0; i < kNumVoices; ++i) {
        EXPECT_FALSE(engine.getVoice(i).isActive()) << i;
        EXPECT_EQ(engine.getNoteOfVoice(i), kNoNote) << i;
        EXPECT_EQ(engine.getVoice(i).getStepCountdown(), 0) << i;
    }
    EXPECT_NEAR(engine.getShapeTable()[0], -0.99627, 5e-6);
}

// Only construction applies the 16000 Hz bound. A later 8000 Hz is taken as it is, and a voice
// swaps it for 44100 Hz when it starts a note, leaving its idle neighbour at 8000 Hz.
TEST_F(ToneEngineTest, ANewSampleRateHasNoLowerBoundUntilAVoiceStarts) {
    engine.setSampleRate(8000.0f);
    EXPECT_EQ(engine.getSampleRate(), 8000.0f);
    for (int i : {0, 1, 64, 127}) EXPECT_EQ(engine.getVoice(i).getSampleRate(), 8000.0f) << i;
    engine.noteOn(60, 1.0f);
    EXPECT_EQ(engine.getVoice(0).getSampleRate(), 44100.0f);
    EXPECT_EQ(engine.getVoice(1).getSampleRate(), 8000.0f);
}

TEST_F(ToneEngineTest, DoublingTheSampleRateHalvesEveryRateOfEveryVoice) {
    engine.noteOn(60, 1.0f);
    renderTimes(3000);
    // A reference, so the checks after the rate change read the live voice. The EnvelopeState
    // variables below are copies that keep the values from before it.
    const ToneVoice& sounding = engine.getVoice(0);
    const EnvelopeState amplitude = sounding.getAmplitudeState();
    const EnvelopeState pitch = engine.getVoice(0).getPitchState();
    const EnvelopeState idle = engine.getVoice(9).getAmplitudeState();

    engine.setSampleRate(88200.0f);

    EXPECT_FLOAT_EQ(sounding.getAmplitudeState().attackRate, amplitude.attackRate / 2.0f);
    EXPECT_FLOAT_EQ(sounding.getAmplitudeState().decayRate, amplitude.decayRate / 2.0f);
    EXPECT_FLOAT_EQ(sounding.getAmplitudeState().releaseRate, amplitude.releaseRate / 2.0f);
    EXPECT_FLOAT_EQ(sounding.getPitchState().attackRate, pitch.attackRate / 2.0f);
    EXPECT_FLOAT_EQ(sounding.getPitchState().releaseRate, pitch.releaseRate / 2.0f);
    EXPECT_FLOAT_EQ(engine.getVoice(9).getAmplitudeState().decayRate, idle.decayRate / 2.0f);
    // Only the speed may change. A moved position or stage would make the sounding note jump.
    EXPECT_EQ(sounding.getAmplitudeState().stage, amplitude.stage);
    EXPECT_EQ(sounding.getAmplitudeState().position, amplitude.position);
    EXPECT_EQ(sounding.getAmplitudeState().value, amplitude.value);
}

// A zero, negative or endless rate would carry envelope positions out of the
// shape table (a negative rate walks the attack below entry 0); the engine keeps
// its rate instead.
TEST_F(ToneEngineTest, ARateThatIsNotAPositiveFiniteNumberIsIgnored) {
    engine.noteOn(60, 1.0f);
    renderTimes(600);
    const float rate = engine.getVoice(0).getAmplitudeState().attackRate;
    for (float bad : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        engine.setSampleRate(bad);
        EXPECT_EQ(engine.getSampleRate(), 44100.0f) << bad;
        EXPECT_EQ(engine.getVoice(0).getSampleRate(), 44100.0f) << bad;
        EXPECT_EQ(engine.getVoice(0).getAmplitudeState().attackRate, rate) << bad;
    }
    // Renders on through attack and decay into sustain, then through the release, to show that the
    // rejected rates left no trace. The 0.3 s release needs about 1.2 x 0.3 x 44100 = 15876
    // renders, well within the 44100 given.
    for (int k = 0; k < 20000; ++k) ASSERT_TRUE(std::isfinite(engine.render())) << k;
    engine.noteOff(60);
    renderTimes(44100);
    EXPECT_FALSE(engine.getVoice(0).isActive());
}

TEST_F(ToneEngineTest, AHeldNoteIsNotStruckAgainAndOneNoteOffReleasesIt) {
    engine.noteOn(60, 1.0f);
    renderTimes(100);
    const float position = engine.getVoice(0).getAmplitudeState().position;
    // The second note-on changes neither velocity nor envelope position and takes no second voice,
    // so there is no count of key presses: the single note-off below is enough to release the
    // note.
    engine.noteOn(60, 0.5f);
    EXPECT_EQ(activeVoices(), 1);
    EXPECT_EQ(engine.getVoice(0).getVelocity(), 1.0f);
    EXPECT_EQ(engine.getVoice(0).getAmplitudeState().position, position);
    EXPECT_EQ(engine.getNoteOfVoice(1), kNoNote);

    engine.noteOff(60);
    EXPECT_TRUE(engine.getVoice(0).isReleased());
    EXPECT_EQ(engine.getVoice(0).getAmplitudeState().stage, kStageRelease);
    EXPECT_EQ(engine.getNoteOfVoice(0), kNoNote);
    EXPECT_TRUE(engine.getVoice(0).isActive());  // sounds on through its release
}

TEST_F(ToneEngineTest, ANoteStruckAgainDuringItsReleaseTakesASecondVoice) {
    engine.noteOn(64, 1.0f);
    renderTimes(100);
    engine.noteOff(64);
    // The note-off has already cleared the slot of voice 0, so note 64 no longer counts as held
    // and is struck afresh on voice 1.
    engine.noteOn(64, 1.0f);
    EXPECT_EQ(activeVoices(), 2);
    EXPECT_EQ(engine.getVoice(0).getAmplitudeState().stage, kStageRelease);
    EXPECT_EQ(engine.getVoice(1).getAmplitudeState().stage, kStageAttack);
    EXPECT_EQ(engine.getNoteOfVoice(0), kNoNote);
    EXPECT_EQ(engine.getNoteOfVoice(1), 64);
    // This many renders are sure to include one rebuild, after which the count covers both voices.
    renderTimes(kRendersPerRefresh);
    EXPECT_EQ(engine.getActiveCount(), 2);

    // The next note-off finds the held one, not the releasing one.
    engine.noteOff(64);
    EXPECT_TRUE(engine.getVoice(1).isReleased());
}

TEST_F(ToneEngineTest, ANoteTakesTheLowestIdleVoice) {
    engine.setParameter(kParamAmpRelease, 0.005f);
    engine.noteOn(60, 1.0f);
    engine.noteOn(61, 1.0f);
    engine.noteOn(62, 1.0f);
    EXPECT_EQ(engine.getNoteOfVoice(0), 60);
    EXPECT_EQ(engine.getNoteOfVoice(1), 61);
    EXPECT_EQ(engine.getNoteOfVoice(2), 62);
    engine.noteOff(61);
    // The limit of 44100 renders keeps a release that does not end from hanging the test. The
    // assertion after the loop tells the two outcomes apart.
    for (int k = 0; k < 44100 && engine.getVoice(1).isActive(); ++k) engine.render();
    ASSERT_FALSE(engine.getVoice(1).isActive());
    // Voices 0 and 2 still hold their notes, so the gap at voice 1 is filled first and the next
    // note goes to voice 3.
    engine.noteOn(63, 1.0f);
    engine.noteOn(65, 1.0f);
    EXPECT_EQ(engine.getNoteOfVoice(1), 63);
    EXPECT_EQ(engine.getVoice(1).getNote(), 63);
    EXPECT_EQ(engine.getNoteOfVoice(3), 65);
}

TEST_F(ToneEngineTest, WithEveryVoiceBusyANoteIsDroppedAndItsNoteOffDoesNothing) {
    // Notes 0 to 126 fill 127 voices and leave note 127 unused, so it can be the one turned away.
    // Nothing is rendered in this test, so the release of note 0 cannot finish and free its voice.
    for (int note = 0; note < 127; ++note) engine.noteOn(note, 1.0f);
    engine.noteOff(0);
    engine.noteOn(0, 1.0f);  // the 128th voice, beside the releasing one
    ASSERT_EQ(activeVoices(), kNumVoices);

    engine.noteOn(127, 1.0f);
    for (int i = 0; i < kNumVoices; ++i) {
        EXPECT_NE(engine.getNoteOfVoice(i), 127) << i;
        EXPECT_NE(engine.getVoice(i).getNote(), 127) << i;
    }
    engine.noteOff(127);
    int released = 0;
    for (int i = 0; i < kNumVoices; ++i) released += engine.getVoice(i).isReleased() ? 1 : 0;
    EXPECT_EQ(released, 1);  // only the note 0 released above
}

TEST_F(ToneEngineTest, VelocityZeroAndNotesOutsideTheMidiRangeAreIgnored) {
    engine.noteOn(60, 0.0f);
    engine.noteOn(-1, 1.0f);
    engine.noteOn(kNumNotes, 1.0f);
    EXPECT_EQ(activeVoices(), 0);
    EXPECT_EQ(engine.getNoteOfVoice(0), kNoNote);
    engine.noteOff(-1);
    engine.noteOff(kNumNotes);
    // One step of a 7-bit velocity is the quietest note-on that still has to sound.
    engine.noteOn(60, 1.0f / 127.0f);
    EXPECT_EQ(activeVoices(), 1);
    EXPECT_EQ(engine.getVoice(0).getVelocity(), 1.0f / 127.0f);
}

TEST_F(ToneEngineTest, ANoteOffOfANoteNotHeldIsIgnored) {
    engine.noteOn(60, 1.0f);
    engine.noteOff(61);
    EXPECT_FALSE(engine.getVoice(0).isReleased());
    engine.noteOff(60);
    // The slot is already empty, so the repeated note-off finds no match and the release carries
    // on.
    engine.noteOff(60);
    EXPECT_EQ(engine.getVoice(0).getAmplitudeState().stage, kStageRelease);
}

// The first five renders count down to the rebuild and return exactly 0. The sixth rebuilds the
// list before it renders, so the voice is already heard in that same call, at level 0.001864.
TEST_F(ToneEngineTest, ANewVoiceIsHeardFromTheSixthRenderAndStepsAtOnce) {
    engine.noteOn(69, 1.0f);
    for (int k = 1; k < kRendersPerRefresh; ++k) {
        EXPECT_EQ(engine.render(), 0.0f) << k;
        EXPECT_EQ(engine.getActiveCount(), 0) << k;
        EXPECT_EQ(engine.getVoice(0).getStepCountdown(), 0) << k;  // not rendered yet
    }
    const float sixth = engine.render();
    EXPECT_EQ(engine.getActiveCount(), 1);
    EXPECT_EQ(engine.getActiveVoice(0), 0);
    EXPECT_FLOAT_EQ(sixth, expect::rising(0.0));  // first step at position 0, u = 1
    EXPECT_EQ(engine.getVoice(0).getStepCountdown(), kSamplesPerStep - 1);

    // A note started now waits for the rebuild at render 12.
    engine.noteOn(72, 1.0f);
    for (int k = 7; k < 2 * kRendersPerRefresh; ++k) {
        engine.render();
        EXPECT_EQ(engine.getActiveCount(), 1) << k;
        EXPECT_EQ(engine.getVoice(1).getStepCountdown(), 0) << k;
    }
    engine.render();
    EXPECT_EQ(engine.getActiveCount(), 2);
    EXPECT_EQ(engine.getActiveVoice(1), 1);
    EXPECT_EQ(engine.getVoice(1).getStepCountdown(), kSamplesPerStep - 1);
}

TEST_F(ToneEngineTest, AVoiceWhoseReleaseEndedIsRenderedUntilTheNextRebuild) {
    engine.setParameter(kParamAmpAttack, 0.01f);
    engine.setParameter(kParamAmpDecay, 0.01f);
    engine.setParameter(kParamAmpRelease, 0.01f);
    engine.noteOn(69, 1.0f);
    // Attack and decay together take about 1058 renders, so the note is resting at its sustain
    // level when it is released.
    renderTimes(4000);
    engine.noteOff(69);
    float last = 0.0f;
    int k = 0;
    // The loop ends on the render in which the voice went idle. That render still delivers a
    // sample, hence the check that last is not 0.
    for (; k < 44100 && engine.getVoice(0).isActive(); ++k) last = engine.render();
    ASSERT_FALSE(engine.getVoice(0).isActive());
    EXPECT_NE(last, 0.0f);
    const int rendersLeft = engine.getRefreshCountdown();
    for (int r = 0; r < rendersLeft; ++r) {
        // A changing step countdown is the evidence that the idle voice was rendered, since its
        // output alone would not show it.
        const int32_t countdown = engine.getVoice(0).getStepCountdown();
        engine.render();
        EXPECT_NE(engine.getVoice(0).getStepCountdown(), countdown) << r;  // still rendered
    }
    engine.render();  // rebuild
    EXPECT_EQ(engine.getActiveCount(), 0);
    for (int r = 0; r < 100; ++r) EXPECT_EQ(engine.render(), 0.0f);
}

TEST_F(ToneEngineTest, TheOutputIsThePlainSumOfTheSoundingVoices) {
    ToneEngine first(44100.0f), second(44100.0f);
    expect::applyParameters(first, kHeld);
    expect::applyParameters(second, kHeld);
    engine.noteOn(60, 1.0f);
    engine.noteOn(67, 0.8f);
    first.noteOn(60, 1.0f);
    second.noteOn(67, 0.8f);
    // The three engines start together, so their rebuilds fall on the same renders and the samples
    // line up. Exact equality rules out scaling or clipping of the mix. 20000 renders reach past
    // attack and decay into sustain.
    for (int k = 0; k < 20000; ++k) {
        const float a = first.render();
        const float b = second.render();
        ASSERT_EQ(engine.render(), a + b) << k;
    }
}

TEST_F(ToneEngineTest, ParametersReachEveryVoiceSoundingOrNot) {
    engine.noteOn(60, 1.0f);
    engine.setParameter(kParamAmpSustain, 0.125f);
    engine.setParameter(kParamPitchDepth, 0.75f);
    // A length change rescales the stage times at once: 5 x 0.4 x 0.1 = 0.2 s, double the earlier
    // attack time.
    engine.setParameter(kParamAmpLength, 0.4f);
    for (int i = 0; i < kNumVoices; ++i) {
        const ToneVoice& v = engine.getVoice(i);
        EXPECT_EQ(v.getAmplitudeSettings().sustain, 0.125f) << i;
        EXPECT_EQ(v.getPitchDepth(), 0.75f) << i;
        EXPECT_FLOAT_EQ(v.getAmplitudeSettings().attackTime, 2.0 * 0.1) << i;
    }
    // The first index past the end and a negative one must leave the settings as they were; a
    // stray write of 0.9 would show in one of the two checks.
    engine.setParameter(kNumToneParameters, 0.9f);
    engine.setParameter(-1, 0.9f);
    EXPECT_EQ(engine.getVoice(5).getPitchDepth(), 0.75f);
    EXPECT_EQ(engine.getVoice(5).getAmplitudeSettings().sustain, 0.125f);
}

TEST_F(ToneEngineTest, APitchBendReachesEveryVoiceSoundingOrNot) {
    engine.setParameter(kParamAmpRelease, 0.005f);
    engine.noteOn(60, 1.0f);
    engine.noteOn(72, 1.0f);
    engine.noteOff(72);
    // Voice 1 has to be idle before the wheel moves, yet it keeps note 72 as its last note and so
    // is bent to the frequency of note 74.
    for (int k = 0; k < 44100 && engine.getVoice(1).isActive(); ++k) engine.render();
    ASSERT_FALSE(engine.getVoice(1).isActive());
    engine.pitchBend(1.0f);
    EXPECT_FLOAT_EQ(engine.getVoice(0).getCurrentFrequency(), expect::noteHz(62));
    EXPECT_FLOAT_EQ(engine.getVoice(1).getCurrentFrequency(), expect::noteHz(74));
    // A note started later sounds unbent.
    engine.noteOn(69, 1.0f);
    EXPECT_EQ(engine.getVoice(1).getCurrentFrequency(), 440.0f);
}

}  // namespace
