// Whole notes rendered through the engine, measured from the output alone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth_expectations.h"
#include "tone_engine.h"

namespace {

using expect::Parameters;

// Index k of the result is the k-th render after the note-on, counted from 0, and index
// heldSamples is the first sample after the note-off, so the tests can turn sample positions
// straight into times.
std::vector<float> renderNote(ToneEngine& engine, int note, float velocity, int heldSamples,
                              int releaseSamples) {
    std::vector<float> out;
    out.reserve(heldSamples + releaseSamples);
    engine.noteOn(note, velocity);
    for (int k = 0; k < heldSamples; ++k) out.push_back(engine.render());
    engine.noteOff(note);
    for (int k = 0; k < releaseSamples; ++k) out.push_back(engine.render());
    return out;
}

// Frequency from the rising zero crossings in [begin, end), interpolated linearly.
double measuredFrequency(const std::vector<float>& out, int begin, int end) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int k = begin + 1; k < end; ++k) {
        if (out[k - 1] < 0.0f && out[k] >= 0.0f) {
            // The sign change puts a zero between the two samples: -0.25 followed by 0.75 gives
            // -0.25 / -1.0 = 0.25, a quarter sample past k - 1. The divisor cannot be zero because
            // the earlier sample is strictly negative.
            const double t = (k - 1) + out[k - 1] / (static_cast<double>(out[k - 1]) - out[k]);
            if (crossings == 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    // n crossings enclose n - 1 whole periods, so 11 crossings spanning 1000 samples give 10 /
    // 1000 x 44100 = 441 Hz.
    return (crossings - 1) / (last - first) * expect::kSampleRate;
}

double peak(const std::vector<float>& out, int begin, int end) {
    double level = 0.0;
    for (int k = begin; k < end; ++k) level = std::max(level, std::fabs(double(out[k])));
    return level;
}

struct PitchCase {
    int note;
    float octave;
    double factor;
};

// The window opens at sample 4410, after the 0.01 s attack and decay have finished at about 1.2 x
// 0.02 x 44100 = 1058 samples. The tolerance is relative, one part in 100000, so 440 Hz may be off
// by 0.0044 Hz.
TEST(RenderedNote, SoundsAtTheNoteFrequencyTimesTheOctaveFactor) {
    const PitchCase cases[] = {
        {69, 0.5f, 1.0},  {60, 0.5f, 1.0}, {45, 0.7f, 2.0},
        {93, 0.1f, 0.25}, {81, 0.3f, 0.5}, {100, 0.9f, 4.0},
    };
    for (const PitchCase& c : cases) {
        ToneEngine engine(44100.0f);
        expect::applyParameters(engine, {c.octave, 0.01f, 0.01f, 0.5f, 0.1f, 0.2f, 0.1f, 0.2f,
                                         0.25f, 0.3f, 0.2f, 0.0f});
        const std::vector<float> out = renderNote(engine, c.note, 1.0f, 44100, 0);
        const double expected = expect::noteHz(c.note) * c.factor;
        EXPECT_NEAR(measuredFrequency(out, 4410, 44100), expected, 1e-3 * expected / 100.0)
            << "note " << c.note;
    }
}

TEST(RenderedNote, BendsWithTheWheelAndRestsAtTheSustainedPitchEnvelope) {
    ToneEngine engine(44100.0f);
    expect::applyParameters(
        engine, {0.5f, 0.01f, 0.01f, 0.5f, 0.1f, 0.2f, 0.01f, 0.01f, 0.5f, 0.3f, 0.2f, 0.0f});
    engine.noteOn(60, 1.0f);
    std::vector<float> out;
    for (int k = 0; k < 22050; ++k) out.push_back(engine.render());
    // Full wheel lifts note 60 by two semitones to note 62. With the pitch depth at 0 nothing
    // recomputes the frequency, so the bend holds for the whole window.
    engine.pitchBend(1.0f);
    for (int k = 0; k < 22050; ++k) out.push_back(engine.render());
    EXPECT_NEAR(measuredFrequency(out, 22050, 44100), 293.665, 1e-3);

    // Depth 0.5 with pitch sustain 0.5: F x (1 - d + 4 d s) = 1.5 F.
    engine.setParameter(kParamPitchDepth, 0.5f);
    // Turning the depth on lets the pitch envelope run, and its steps work from the unbent note,
    // which is why the bend is absent from the expected 1.5 x 261.63 = 392.44 Hz. The 4410 samples
    // skipped below cover its attack and decay.
    for (int k = 0; k < 22050; ++k) out.push_back(engine.render());
    EXPECT_NEAR(measuredFrequency(out, 44100 + 4410, 66150), 1.5 * expect::noteHz(60), 1e-3);
}

struct TimingCase {
    float attack, decay, sustain, release;
};

// Every stage of time t sweeps the table in 1.2 t; the level crosses half way
// when the attack reaches the middle of the table.
TEST(RenderedNote, FollowsTheEnvelopeTimes) {
    const TimingCase cases[] = {{0.1f, 0.2f, 0.5f, 0.3f}, {0.05f, 0.1f, 0.25f, 0.1f}};
    for (const TimingCase& c : cases) {
        ToneEngine engine(44100.0f);
        // The length value 0.2 makes the scale 5 x 0.2 = 1, so the raw times in the cases are
        // seconds.
        expect::applyParameters(engine, {0.5f, c.attack, c.decay, c.sustain, c.release, 0.2f, 0.1f,
                                         0.2f, 0.25f, 0.3f, 0.2f, 0.0f});
        const int held = 44100;
        const std::vector<float> out = renderNote(engine, 105, 1.0f, held, 44100);  // 3520 Hz

        // The recursion started at u = 1, w = 0 swings with amplitude 1 / cos(pi f / sr).
        const double swing = 1.0 / std::cos(std::acos(-1.0) * expect::noteHz(105) / 44100.0);
        int half = 0;
        while (half < held && std::fabs(out[half]) < 0.5 * swing) ++half;
        // An attack of 0.1 s gives 1.2 x 0.1 x 44100 / 2 = 2646 samples. The wait for the engine's
        // first rebuild is added to that below.
        const double halfway = 1.2 * c.attack * 44100.0 * (1024.0 / 2048.0);
        EXPECT_NEAR(half, kRendersPerRefresh + halfway, 20.0) << c.attack;

        const int sustainFrom = static_cast<int>(1.2 * (c.attack + c.decay) * 44100.0) + 100;
        EXPECT_NEAR(peak(out, sustainFrom, held), c.sustain * swing, 1e-4) << c.attack;

        // Walks back over the exact zeros at the end, leaving the index just past the last
        // sounding sample. The bounds below allow for the release advancing in steps of
        // kSamplesPerStep samples.
        int silentFrom = static_cast<int>(out.size());
        while (silentFrom > 0 && out[silentFrom - 1] == 0.0f) --silentFrom;
        const double releaseSamples = 1.2 * c.release * 44100.0 * (2046.0 / 2048.0);
        EXPECT_GE(silentFrom - held, releaseSamples - kSamplesPerStep) << c.release;
        EXPECT_LE(silentFrom - held, releaseSamples + 2 * kSamplesPerStep) << c.release;
    }
}

struct ZeroSustainProgram {
    const char* name;
    Parameters values;
};

// The decay has to end in exact zero, not merely a small level. ASSERT_EQ accepts -0.0 as 0.0, so
// the oscillator's negative half waves pass, while a NaN fails.
TEST(RenderedNote, SustainZeroGivesExactSilenceAfterAttackAndDecay) {
    const ZeroSustainProgram programs[] = {
        {"Blips & Bloops", {1, 0.4f, 0.6f, 0, 0.6f, 0.01f, 0.023f, 0.023f, 0, 0.023f, 0.099f, 1}},
        {"Watery", {1, 0.1f, 0.35f, 0, 0.35f, 0.04f, 0.023f, 0.023f, 0, 0.023f, 0.099f, 0.435f}},
        {"Sub Thing",
         {0.275f, 0.221f, 0.023f, 0, 0.023f, 0.382f, 0.16f, 0.023f, 0, 0.023f, 0.176f, 0.092f}},
        {"Woup", {0.733f, 0.023f, 0.336f, 0, 0.336f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.58f}},
        {"Kick Drum",
         {0, 0.001f, 0.304f, 0, 0.304f, 0.0625f, 0, 0.244f, 0, 0.244f, 0.0625f, 0.481f}},
    };
    for (const ZeroSustainProgram& p : programs) {
        ToneEngine engine(44100.0f);
        expect::applyParameters(engine, p.values);
        const std::vector<float> out = renderNote(engine, 60, 1.0f, 2 * 44100, 0);
        const double attack = expect::stageSeconds(p.values[1], p.values[5]);
        const double decay = expect::stageSeconds(p.values[2], p.values[5]);
        // For the first program the times are 5 x 0.01 x 0.4 = 0.02 s and 0.03 s, so silence is
        // due after about 2646 samples plus three steps of margin for the rebuild wait and step
        // rounding.
        const int silentFrom =
            static_cast<int>(1.2 * (attack + decay) * 44100.0) + 3 * kSamplesPerStep;
        // Without this check an engine that made no sound at all would pass the silence loop.
        EXPECT_GT(peak(out, 0, silentFrom), 0.01) << p.name;
        for (int k = silentFrom; k < static_cast<int>(out.size()); ++k) {
            ASSERT_EQ(out[k], 0.0f) << p.name << " sample " << k;
        }
    }
}

}  // namespace
