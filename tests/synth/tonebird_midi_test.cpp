// How the instrument turns MIDI values into engine values: velocity / 127 and
// the 14-bit bend / 16384, both in single precision.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "hosted_effect.h"
#include "tone_engine.h"
#include "tonebird.h"

namespace tbtest {
namespace {

// Sends notes, bends and parameters straight to the instrument and reads the result from the
// engine's voices, without rendering audio. The fixture hosts one fresh instrument per test, and
// the first note of a test is looked up in voice 0, the next in voice 1 and so on.
class TonebirdMidi : public ::testing::Test {
protected:
    const ToneVoice& voice(int i) { return synth.getEngine()->getVoice(i); }

    HostedEffect<Tonebird> hosted;
    // Must stay below hosted: members are initialised in declaration order, and this reference
    // binds to a part of it.
    Tonebird& synth = hosted.effect;
};

TEST_F(TonebirdMidi, VelocityScale) {
    synth.noteOn(0, 60, 127, 0);
    synth.noteOn(0, 61, 1, 0);
    synth.noteOn(0, 62, 64, 0);
    EXPECT_EQ(voice(0).getVelocity(), 1.0f);
    EXPECT_EQ(voice(1).getVelocity(), 1.0f / 127.0f);
    // Written as a product with the reciprocal because the comparison is exact, and 64 / 127 in
    // one division may round differently.
    EXPECT_EQ(voice(2).getVelocity(), 64.0f * (1.0f / 127.0f));
}

TEST_F(TonebirdMidi, NoteOffReleasesTheVoice) {
    synth.noteOn(0, 60, 100, 0);
    synth.noteOff(0, 60, 0, 0);
    // A released voice stays active for its release stage, although its note number is already
    // cleared to -1.
    EXPECT_TRUE(voice(0).isActive());
    EXPECT_TRUE(voice(0).isReleased());
    EXPECT_EQ(synth.getEngine()->getNoteOfVoice(0), -1);
}

struct BendCase {
    int lsb, msb;
    // (msb * 128 + lsb) / 16384; for example msb 96 and lsb 0 give 12288 / 16384 = 0.75.
    double bend;
};

std::ostream& operator<<(std::ostream& os, const BendCase& c) {
    return os << "msb " << c.msb << " lsb " << c.lsb;
}

class TonebirdBend : public TonebirdMidi, public ::testing::WithParamInterface<BendCase> {};

TEST_P(TonebirdBend, ReachesTheEngineAsAFraction) {
    // "Simple Whistle": no pitch envelope, octave factor 2.
    synth.setProgram(3);
    synth.noteOn(0, 60, 100, 0);
    synth.pitchBend(0, GetParam().lsb, GetParam().msb, 0);
    const double k = 2.0;
    const double f = 440.0 * std::pow(2.0, (60 - 69) / 12.0) * k;
    const double up = 440.0 * std::pow(2.0, (62 - 69) / 12.0) * k;
    const double down = 440.0 * std::pow(2.0, (58 - 69) / 12.0) * k;
    const double b = GetParam().bend;
    // The bend runs linearly in hertz, with separate slopes up and down, to two semitones either
    // way. At 0.5 it gives f, at 0 exactly down, and at 0.75 the midpoint of f and up.
    const double expected =
        b > 0.5 ? f + (up - f) * 2.0 * (b - 0.5) : f - (f - down) * 2.0 * (0.5 - b);
    // The tolerance is relative. One bend step above centre moves the pitch by about 1.5e-5 of its
    // value, so even the 8193 case is told apart from no bend.
    EXPECT_NEAR(voice(0).getCurrentFrequency(), expected, expected * 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Wheel, TonebirdBend,
                         ::testing::Values(BendCase{0, 64, 0.5}, BendCase{0, 0, 0.0},
                                           BendCase{127, 127, 16383.0 / 16384.0},
                                           BendCase{0, 96, 0.75},
                                           BendCase{1, 64, 8193.0 / 16384.0}));

TEST_F(TonebirdMidi, EveryParameterReachesEveryVoiceFirst) {
    synth.setParameter(11, 0.3f);
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(voice(i).getPitchDepth(), 0.3f) << i;
    }
    EXPECT_EQ(synth.getParameter(11), 0.3f);
}

}  // namespace
}  // namespace tbtest
