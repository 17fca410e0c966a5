// The oscillator's swing stays bounded: a held note whose parameters a host
// moves at random ten times a block, whose pitch envelope sweeps it across
// half the sample rate again and again, never swings u or w past
// kMaxOscillatorSwing, with the same bits on every render path; a
// coefficient of exactly 2, where u grows by 2 every sample, is held at the
// bound; and a swing within the bound keeps the recursion's own bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "factory_programs.h"
#include "same_bits.h"
#include "shape_table.h"
#include "tone_engine.h"
#include "tone_voice.h"

namespace {

using tbtest::sameBits;

// Floats from a fixed 64-bit linear congruential sequence, uniform in [0, 1):
// the same on every platform and library.
class SeededValues {
public:
    explicit SeededValues(std::uint64_t seed) : state(seed) {}
    float next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(state >> 40) * (1.0f / 16777216.0f);
    }

private:
    std::uint64_t state;
};

// The bound, and the last bit of a float near it.
constexpr double kSwingTolerance = kMaxOscillatorSwing * (1.0 + 1e-6);

struct AutomationCase {
    int note;
    std::uint64_t seed;
    int frames;
};

std::ostream& operator<<(std::ostream& os, const AutomationCase& c) {
    return os << "note " << c.note << ", seed " << c.seed;
}

class HeldNoteUnderAutomation : public ::testing::TestWithParam<AutomationCase> {
protected:
    // "Blips & Bloops" (octave factor 4, full pitch depth), one note held at
    // velocity 1 while every 256 frames ten times all twelve parameters take
    // values from the sequence. Answers every sample; checks the voice's
    // state after each slice.
    std::vector<float> play(EngineRenderPath path, double* widestState) {
        const AutomationCase& c = GetParam();
        ToneEngine engine(44100.0f);
        EXPECT_TRUE(engine.setRenderPath(path));
        for (int i = 0; i < kNumToneParameters; ++i) {
            engine.setParameter(i, kFactoryPrograms[0].values[i]);
        }
        engine.noteOn(c.note, 1.0f);
        SeededValues values(c.seed);
        std::vector<float> out(static_cast<std::size_t>(c.frames));
        *widestState = 0.0;
        int done = 0;
        for (int slice = 0; done < c.frames; ++slice) {
            for (int i = 0; i < kNumToneParameters; ++i) engine.setParameter(i, values.next());
            // Ten changes a block of 256: slices of 26 and 25 frames.
            const int frames = std::min(slice % 10 < 6 ? 26 : 25, c.frames - done);
            engine.renderBlock(out.data() + done, frames);
            done += frames;
            const ToneVoice& voice = engine.getVoice(0);
            *widestState = std::max({*widestState, std::fabs(static_cast<double>(voice.getU())),
                                     std::fabs(static_cast<double>(voice.getW()))});
        }
        EXPECT_TRUE(engine.getVoice(0).isActive()) << "the note is held throughout";
        return out;
    }
};

TEST_P(HeldNoteUnderAutomation, NeverSwingsPastTheBoundOnAnyPath) {
    double widestState = 0.0;
    const std::vector<float> reference = play(EngineRenderPath::kPerSample, &widestState);
    EXPECT_LE(widestState, kSwingTolerance);
    double peak = 0.0;
    std::size_t loud = 0;
    for (float s : reference) {
        ASSERT_TRUE(std::isfinite(s));
        peak = std::max(peak, std::fabs(static_cast<double>(s)));
        loud += std::fabs(s) > 1.0f ? 1 : 0;
    }
    // Output = amplitude (at most 1) x velocity 1 x u.
    EXPECT_LE(peak, kSwingTolerance);
    EXPECT_GT(loud, 0u) << "the sequence drives the voice beyond a level of 1";

    std::vector<EngineRenderPath> paths = {EngineRenderPath::kPortableRuns,
                                           EngineRenderPath::kSse2Runs};
    if (ToneEngine::processorHasAvx2()) paths.push_back(EngineRenderPath::kAvx2Runs);
    if (ToneEngine::processorHasAvx512()) paths.push_back(EngineRenderPath::kAvx512Runs);
    for (EngineRenderPath path : paths) {
        SCOPED_TRACE("render path " + std::to_string(static_cast<int>(path)));
        double widest = 0.0;
        const std::vector<float> out = play(path, &widest);
        std::size_t first = 0;
        while (first < out.size() && sameBits(out[first], reference[first])) ++first;
        EXPECT_EQ(first, out.size()) << "the per-sample bits up to frame " << first;
    }
}

// Notes whose pitch envelope sweeps them through half the sample rate (up to
// four times 8372, 19912 and 33488 Hz); each of these ran past a swing of 26
// within its frames before the bound.
INSTANTIATE_TEST_SUITE_P(Seeded, HeldNoteUnderAutomation,
                         ::testing::Values(AutomationCase{96, 1, 120000},
                                           AutomationCase{108, 2, 60000},
                                           AutomationCase{113, 3, 40000},
                                           AutomationCase{120, 4, 60000}));

class OscillatorSwing : public ::testing::Test {
protected:
    ShapeTable table;
};

// At 440 Hz and a rate of 880 Hz the coefficient 2 sin(pi / 2) is exactly 2.
// From u = 1, w = 0 the recursion gives (1, 2), (-3, -4), (5, 6), (-7, -8),
// then (9, 10), past the bound: scaled by 8 / 10 to (7.2, 8). From there on
// every sample that would swing past 8 is scaled back, and the voice sounds
// on at the bound.
TEST_F(OscillatorSwing, ACoefficientOfTwoIsHeldAtTheBound) {
    ToneVoice voice(44100.0f, table.data());
    voice.setParameter(kParamOctave, 0.5f);
    voice.start(69, 1.0f);
    voice.applySampleRate(880.0f);
    voice.bend(0.5f);  // the same frequency at the new rate: only the coefficient moves
    ASSERT_EQ(voice.getCurrentFrequency(), 440.0f);
    ASSERT_EQ(voice.getCoefficient(), 2.0f);
    const float expected[5][2] = {{1, 2}, {-3, -4}, {5, 6}, {-7, -8}, {7.2f, 8}};
    for (const auto& state : expected) {
        voice.render();
        EXPECT_EQ(voice.getU(), state[0]);
        EXPECT_EQ(voice.getW(), state[1]);
    }
    double widest = 0.0;
    for (int i = 0; i < 200000; ++i) {
        voice.render();
        widest = std::max({widest, std::fabs(static_cast<double>(voice.getU())),
                           std::fabs(static_cast<double>(voice.getW()))});
    }
    EXPECT_LE(widest, kSwingTolerance);
    EXPECT_GE(widest, kMaxOscillatorSwing * (1.0 - 1e-6)) << "the voice sounds on at the bound";
}

// Which voices the engine may leave to its kernels: those whose state and
// reachable frequencies (up to four times the note's, 4 x 440 Hz here) swing
// within half the bound.
TEST_F(OscillatorSwing, OnlyVoicesThatCannotNearTheBoundGoToTheKernels) {
    ToneVoice voice(44100.0f, table.data());
    voice.setParameter(kParamOctave, 0.5f);
    voice.start(69, 1.0f);
    EXPECT_TRUE(voice.swingStaysNarrow());
    // 4 x 5587.7 Hz (note 113) lies past 0.4196 x 44100 = 18503 Hz; 4 x 4186 Hz
    // (note 108) does not.
    voice.start(113, 1.0f);
    EXPECT_FALSE(voice.swingStaysNarrow());
    voice.start(108, 1.0f);
    EXPECT_TRUE(voice.swingStaysNarrow());
    voice.setParameter(kParamOctave, 0.7f);  // 8372 Hz from the next start
    voice.start(108, 1.0f);
    EXPECT_FALSE(voice.swingStaysNarrow());
    // Note 97 (2217.5 Hz): 8870 Hz at the envelope's top, a level of 1.27.
    voice.setParameter(kParamOctave, 0.5f);
    voice.start(97, 1.0f);
    EXPECT_TRUE(voice.swingStaysNarrow());
    // At 2217.5 Hz a state of (4, 0) swings to 4 / sqrt(1 - c^2 / 4) > 4.
    voice.setOscillatorState(4.0f, 0.0f);
    EXPECT_FALSE(voice.swingStaysNarrow());
    voice.setOscillatorState(1.0f, 0.0f);
    EXPECT_TRUE(voice.swingStaysNarrow());
    // A coefficient of the old rate is recomputed at the next step without
    // the level bound of a frequency change.
    voice.applySampleRate(48000.0f);
    EXPECT_FALSE(voice.swingStaysNarrow());
}

// For a run at its own frequency (the pitch envelope off), a voice may go to
// the kernels while its present swing, 1 / sqrt(1 - c^2 / 4) from u = 1,
// w = 0, stays within 7.2 (nine tenths of the bound): at octave factor 2,
// note 123 (19912 Hz, 6.59) and note 127 (25088 Hz, above half the rate,
// 4.66) may; note 126 (23680 Hz, 8.63) and note 125 (22351 Hz, 46.7) may
// not. None of them may for any run (four times their frequency lies past
// 0.42 of the rate).
TEST_F(OscillatorSwing, AtItsOwnFrequencyAVoiceGoesToTheKernelsWithinNineTenthsOfTheBound) {
    struct Case {
        int note;
        bool atItsFrequency;
    };
    const Case cases[] = {{123, true}, {127, true}, {126, false}, {125, false}};
    for (const Case& c : cases) {
        ToneVoice voice(44100.0f, table.data());
        voice.setParameter(kParamOctave, 0.7f);
        voice.setParameter(kParamPitchDepth, 0.0f);
        voice.start(c.note, 1.0f);
        EXPECT_EQ(voice.swingStaysNarrowAtItsFrequency(), c.atItsFrequency) << "note " << c.note;
        EXPECT_FALSE(voice.swingStaysNarrow()) << "note " << c.note;
    }
    // A state already swinging wider is judged by its own level: (3, 0) at
    // note 123 swings to 3 x 6.59.
    ToneVoice voice(44100.0f, table.data());
    voice.setParameter(kParamOctave, 0.7f);
    voice.start(123, 1.0f);
    voice.setOscillatorState(3.0f, 0.0f);
    EXPECT_FALSE(voice.swingStaysNarrowAtItsFrequency());
}

// A note at 19912 Hz (note 123, octave factor 2) swings to
// 1 / sqrt(1 - c^2 / 4), about 6.7, from its start: within the bound, so every
// sample is the recursion's own, u = u - c w, w = w + c u, from u = 1, w = 0.
TEST_F(OscillatorSwing, ASwingWithinTheBoundKeepsTheRecursionsBits) {
    ToneVoice voice(44100.0f, table.data());
    voice.setParameter(kParamOctave, 0.7f);
    voice.setParameter(kParamPitchDepth, 0.0f);
    voice.start(123, 1.0f);
    const float c = static_cast<float>(2.0 * std::sin(std::acos(-1.0) * 19912.125 / 44100.0));
    ASSERT_NEAR(voice.getCoefficient(), c, 1e-6f);
    const double cc = voice.getCoefficient();
    float u = 1.0f;
    float w = 0.0f;
    double widest = 0.0;
    for (int i = 0; i < 20000; ++i) {
        voice.render();
        u = static_cast<float>(u - cc * w);
        w = static_cast<float>(w + cc * u);
        ASSERT_TRUE(sameBits(voice.getU(), u) && sameBits(voice.getW(), w)) << "sample " << i;
        widest = std::max(widest, std::fabs(static_cast<double>(u)));
    }
    EXPECT_GT(widest, 6.5);
    EXPECT_LT(widest, kMaxOscillatorSwing);
}

}  // namespace
