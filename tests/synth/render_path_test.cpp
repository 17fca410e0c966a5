// The engine's block renderer against its per-sample definition, bit for bit:
// every output sample and, at the end, every field of every voice and of the
// engine's list. Each case runs a timed script of notes, bends and parameter
// changes, applied between host blocks as the plug-in applies MIDI, through
// an engine forced onto one vector kernel and through one rendering sample by
// sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "factory_programs.h"
#include "same_bits.h"
#include "tone_engine.h"

namespace {

using tbtest::sameBits;

struct RenderCase {
    int program;
    int noteOns;
    int block;      // host block, frames
    float rate;     // Hz
    int lead;       // samples rendered before the script, to shift the six-sample grid
};

// The script's events, in samples from its start.
constexpr int kNoteSpacing = 37;  // prime to 6: successive notes fall on every phase
constexpr int kLength = 24000;

int noteOf(int j) { return (24 + 7 * j) % 128; }
int noteOnTime(int j) { return j * kNoteSpacing; }
int noteOffTime(int j) { return noteOnTime(j) + 1500 + 331 * (j % 7); }

// Applies to the engine every event whose time lies in (after, until]: each
// event at the first block start not before its time.
void applyEvents(ToneEngine& engine, int noteOns, int after, int until) {
    const auto due = [&](int time) { return time > after && time <= until; };
    for (int j = 0; j < noteOns; ++j) {
        if (due(noteOnTime(j))) engine.noteOn(noteOf(j), (1 + (j * 13) % 127) / 127.0f);
        if (due(noteOffTime(j))) engine.noteOff(noteOf(j));
    }
    if (due(3000)) engine.pitchBend(0.8f);
    if (due(4100)) engine.setParameter(kParamAmpSustain, 0.3f);
    if (due(5200)) engine.pitchBend(0.15f);
    if (due(6000)) engine.setParameter(kParamPitchDepth, 0.4f);
    if (due(7300)) engine.setParameter(kParamAmpRelease, 0.05f);
    if (due(8000)) engine.pitchBend(0.5f);
    if (due(9100)) engine.setParameter(kParamPitchDepth, 0.0f);
    if (due(10000)) engine.setParameter(kParamAmpLength, 0.1f);
    if (due(12000)) engine.pitchBend(0.7f);
}

// Renders the script in host blocks and answers every sample.
std::vector<float> renderScript(ToneEngine& engine, const RenderCase& c) {
    for (int i = 0; i < kNumToneParameters; ++i) {
        engine.setParameter(i, kFactoryPrograms[c.program].values[i]);
    }
    engine.setSampleRate(c.rate);
    std::vector<float> out(c.lead + kLength);
    engine.renderBlock(out.data(), c.lead);
    int previousStart = -1;
    for (int start = 0; start < kLength; start += c.block) {
        const int frames = std::min(c.block, kLength - start);
        applyEvents(engine, c.noteOns, previousStart, start);
        previousStart = start;
        engine.renderBlock(out.data() + c.lead + start, frames);
    }
    return out;
}

void expectSameEngine(const ToneEngine& a, const ToneEngine& b) {
    EXPECT_EQ(a.getRefreshCountdown(), b.getRefreshCountdown());
    ASSERT_EQ(a.getActiveCount(), b.getActiveCount());
    for (int k = 0; k < a.getActiveCount(); ++k) {
        EXPECT_EQ(a.getActiveVoice(k), b.getActiveVoice(k)) << "list position " << k;
    }
    for (int i = 0; i < kNumVoices; ++i) {
        const ToneVoice& x = a.getVoice(i);
        const ToneVoice& y = b.getVoice(i);
        const std::string v = "voice " + std::to_string(i);
        EXPECT_EQ(a.getNoteOfVoice(i), b.getNoteOfVoice(i)) << v;
        EXPECT_EQ(x.isActive(), y.isActive()) << v;
        EXPECT_EQ(x.isReleased(), y.isReleased()) << v;
        EXPECT_EQ(x.getStepCountdown(), y.getStepCountdown()) << v;
        EXPECT_EQ(x.getNote(), y.getNote()) << v;
        EXPECT_SAME_FLOAT(x.getNoteFrequency(), y.getNoteFrequency(), v);
        EXPECT_SAME_FLOAT(x.getCurrentFrequency(), y.getCurrentFrequency(), v);
        EXPECT_SAME_FLOAT(x.getAppliedFrequency(), y.getAppliedFrequency(), v);
        EXPECT_SAME_FLOAT(x.getCoefficient(), y.getCoefficient(), v);
        EXPECT_SAME_FLOAT(x.getU(), y.getU(), v + " u");
        EXPECT_SAME_FLOAT(x.getW(), y.getW(), v + " w");
        EXPECT_SAME_FLOAT(x.getVelocity(), y.getVelocity(), v);
        EXPECT_SAME_FLOAT(x.getSampleRate(), y.getSampleRate(), v);
        tbtest::expectSameEnvelopeState(x.getAmplitudeState(), y.getAmplitudeState(), v + " amplitude");
        tbtest::expectSameEnvelopeState(x.getPitchState(), y.getPitchState(), v + " pitch");
    }
}

void expectSameSamples(const std::vector<float>& fast, const std::vector<float>& reference) {
    ASSERT_EQ(fast.size(), reference.size());
    for (size_t i = 0; i < fast.size(); ++i) {
        ASSERT_TRUE(sameBits(fast[i], reference[i]))
            << "sample " << i << ": " << fast[i] << " vs " << reference[i];
    }
}

// Whether the script made a sound at all: a comparison of silences proves little.
bool hasSound(const std::vector<float>& samples) {
    for (float s : samples) {
        if (s != 0.0f) return true;
    }
    return false;
}

// The per-sample engine and one on the vector path under test; most tests
// drive the pair alike and compare them.
class RenderPathTest : public ::testing::TestWithParam<EngineRenderPath> {
protected:
    void SetUp() override {
        if (GetParam() == EngineRenderPath::kAvx2Runs && !ToneEngine::processorHasAvx2()) {
            GTEST_SKIP() << "this processor has no AVX2";
        }
        if (GetParam() == EngineRenderPath::kAvx512Runs && !ToneEngine::processorHasAvx512()) {
            GTEST_SKIP() << "this processor has no AVX-512";
        }
        ASSERT_TRUE(reference.setRenderPath(EngineRenderPath::kPerSample));
        ASSERT_TRUE(fast.setRenderPath(GetParam()));
    }

    void loadProgram(int program) {
        for (ToneEngine* engine : {&reference, &fast}) {
            for (int i = 0; i < kNumToneParameters; ++i) {
                engine->setParameter(i, kFactoryPrograms[program].values[i]);
            }
        }
    }

    ToneEngine reference{44100.0f};
    ToneEngine fast{44100.0f};

    void expectSameAsPerSample(const RenderCase& c) {
        SCOPED_TRACE("program " + std::to_string(c.program) + ", " + std::to_string(c.noteOns) +
                     " note-ons, block " + std::to_string(c.block) + ", " +
                     std::to_string(c.rate) + " Hz, lead " + std::to_string(c.lead));
        // Fresh engines for every case.
        ToneEngine perSample(44100.0f);
        ASSERT_TRUE(perSample.setRenderPath(EngineRenderPath::kPerSample));
        ToneEngine runs(44100.0f);
        ASSERT_TRUE(runs.setRenderPath(GetParam()));
        const std::vector<float> expected = renderScript(perSample, c);
        const std::vector<float> actual = renderScript(runs, c);
        EXPECT_TRUE(hasSound(expected));
        expectSameSamples(actual, expected);
        expectSameEngine(runs, perSample);
    }
};

TEST_P(RenderPathTest, EveryProgramAndNoteCountGivesThePerSampleBits) {
    const int noteCounts[] = {1, 2, 16, 128, 200};
    const int blocks[] = {1, 37, 64, 512, 4096};
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    int n = 0;
    for (int program = 0; program < kTonebirdPrograms; ++program) {
        for (int count : noteCounts) {
            expectSameAsPerSample(
                RenderCase{program, count, blocks[n % 5], rates[(n / 5 + n) % 3], n % 6});
            ++n;
        }
    }
}

TEST_P(RenderPathTest, EveryBlockSizeRateAndGridPhaseGivesThePerSampleBits) {
    const int blocks[] = {1, 37, 64, 512, 4096};
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    int n = 0;
    for (int block : blocks) {
        for (float rate : rates) {
            expectSameAsPerSample(RenderCase{n % 2 == 0 ? 3 : 4, 16, block, rate, n % 6});
            ++n;
        }
    }
}

TEST_P(RenderPathTest, AVoiceEndingInsideABlockLeavesTheListAsThePerSamplePathDoes) {
    // The kick drum's release is short: the voice ends well inside a 512-frame
    // block and leaves the list at the next refresh, as in the definition.
    bool endedInsideABlock = false;
    loadProgram(6);
    for (ToneEngine* engine : {&reference, &fast}) {
        engine->noteOn(40, 1.0f);
        engine->noteOn(52, 0.5f);
    }
    std::vector<float> expected(512), actual(512);
    for (int block = 0; block < 40; ++block) {
        if (block == 2) {
            reference.noteOff(40);
            fast.noteOff(40);
        }
        const bool wasActive = fast.getVoice(0).isActive();
        reference.renderBlock(expected.data(), 512);
        fast.renderBlock(actual.data(), 512);
        expectSameSamples(actual, expected);
        if (wasActive && !fast.getVoice(0).isActive()) endedInsideABlock = true;
    }
    EXPECT_TRUE(endedInsideABlock);
    expectSameEngine(fast, reference);
}

TEST_P(RenderPathTest, SilenceKeepsEveryCountdownWhereThePerSamplePathHasIt) {
    std::vector<float> expected(1000), actual(1000);
    for (int frames : {1, 7, 999, 4}) {
        reference.renderBlock(expected.data(), frames);
        fast.renderBlock(actual.data(), frames);
        expectSameEngine(fast, reference);
        for (int i = 0; i < frames; ++i) EXPECT_TRUE(sameBits(actual[i], 0.0f)) << i;
    }
    // A note after the silence starts on the same grid.
    for (ToneEngine* engine : {&reference, &fast}) engine->noteOn(60, 1.0f);
    reference.renderBlock(expected.data(), 1000);
    fast.renderBlock(actual.data(), 1000);
    expectSameSamples(actual, expected);
    expectSameEngine(fast, reference);
}

TEST_P(RenderPathTest, BlocksAndSingleRendersMixOnOneEngine) {
    // The plug-in's per-sample call and its block loop may both be used.
    loadProgram(0);
    std::vector<float> expected(300), actual(300);
    for (int round = 0; round < 30; ++round) {
        for (ToneEngine* engine : {&reference, &fast}) {
            engine->noteOn(30 + round, 1.0f);
            if (round > 3) engine->noteOff(26 + round);
        }
        const int frames = 50 + 13 * round % 250;
        reference.renderBlock(expected.data(), frames);
        fast.renderBlock(actual.data(), frames);
        for (int i = 0; i < frames; ++i) ASSERT_TRUE(sameBits(actual[i], expected[i])) << i;
        for (int k = 0; k < round % 7; ++k) ASSERT_TRUE(sameBits(fast.render(), reference.render()));
    }
    expectSameEngine(fast, reference);
}

TEST_P(RenderPathTest, ChordsThroughEveryEnvelopeStageGiveThePerSampleBits) {
    // With the pitch envelope off the envelopes are stepped ahead of the
    // oscillators. Chords of short envelopes pass every stage: notes released
    // in the attack, in the decay and in the sustain, releases ending inside
    // blocks, held sustains (which take no steps) beside stepping voices.
    loadProgram(3);
    for (ToneEngine* engine : {&reference, &fast}) {
        engine->setParameter(kParamAmpLength, 0.02f);  // stages of 25 ms
        for (int k = 0; k < 6; ++k) engine->noteOn(100 + k, 0.25f + 0.1f * k);  // held throughout
    }
    constexpr int kBlock = 441;
    std::vector<float> expected(kBlock), actual(kBlock);
    int stagesSeen[4] = {};
    for (int block = 0; block < 120; ++block) {
        for (ToneEngine* engine : {&reference, &fast}) {
            if (block % 10 == 0) {
                for (int k = 0; k < 16; ++k) engine->noteOn(30 + 3 * k + block % 7, 0.5f + k / 40.0f);
            }
            // Offs 1, 4 and 9 blocks after the chord: attack, decay, sustain.
            const int held = block % 10;
            if (held == 1 || held == 4 || held == 9) {
                for (int k = held % 3; k < 16; k += 3) engine->noteOff(30 + 3 * k + (block - held) % 7);
            }
        }
        reference.renderBlock(expected.data(), kBlock);
        fast.renderBlock(actual.data(), kBlock);
        expectSameSamples(actual, expected);
        for (int i = 0; i < kNumVoices; ++i) {
            if (reference.getVoice(i).isActive()) {
                ++stagesSeen[reference.getVoice(i).getAmplitudeState().stage & 3];
            }
        }
    }
    for (int stage = 0; stage < 4; ++stage) EXPECT_GT(stagesSeen[stage], 0) << "stage " << stage;
    EXPECT_TRUE(hasSound(expected));
    expectSameEngine(fast, reference);
}

TEST_P(RenderPathTest, ChordsAtOneVelocityGiveThePerSampleBits) {
    // Notes struck together at one velocity hold the same envelopes, and
    // groups of them share one group's steps. Chords of 16 and of 13 notes
    // (a part-filled group), released all at once or a third at a time (the
    // groups then differ lane by lane), releases ending inside blocks, a
    // sustain and a release time changed between blocks, in blocks that start
    // runs of every length.
    struct OneVelocityCase {
        int block;
        int chordSize;
    };
    const OneVelocityCase cases[] = {{441, 16}, {441, 13}, {64, 16}, {1000, 13}, {5, 16}};
    for (const OneVelocityCase& c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.block) + ", chords of " + std::to_string(c.chordSize));
        ToneEngine perSample(44100.0f), runs(44100.0f);
        ASSERT_TRUE(perSample.setRenderPath(EngineRenderPath::kPerSample));
        ASSERT_TRUE(runs.setRenderPath(GetParam()));
        for (ToneEngine* engine : {&perSample, &runs}) {
            for (int i = 0; i < kNumToneParameters; ++i) {
                engine->setParameter(i, kFactoryPrograms[3].values[i]);
            }
            engine->setParameter(kParamAmpLength, 0.03f);
        }
        const int blocks = 60000 / c.block;
        const int chordEvery = 4410 / c.block + 1;
        std::vector<float> expected(c.block), actual(c.block);
        bool sounded = false;
        for (int block = 0; block < blocks; ++block) {
            const int chord = block / chordEvery;
            const int held = block % chordEvery;
            const int root = 30 + (chord * 5) % 12;
            for (ToneEngine* engine : {&perSample, &runs}) {
                if (held == 0) {
                    for (int k = 0; k < c.chordSize; ++k) engine->noteOn(root + 4 * k, 0.75f);
                }
                // Every other chord released at once, the others a third at a time.
                const bool together = chord % 2 == 0;
                for (int k = 0; k < c.chordSize; ++k) {
                    const int off = together ? chordEvery / 2 : chordEvery / 4 + (k % 3) * 3;
                    if (held == off) engine->noteOff(root + 4 * k);
                }
                if (block == blocks / 3) engine->setParameter(kParamAmpSustain, 0.6f);
                if (block == blocks / 2) engine->setParameter(kParamAmpRelease, 0.2f);
            }
            perSample.renderBlock(expected.data(), c.block);
            runs.renderBlock(actual.data(), c.block);
            expectSameSamples(actual, expected);
            sounded = sounded || hasSound(expected);
        }
        EXPECT_TRUE(sounded);
        expectSameEngine(runs, perSample);
    }
}

TEST_P(RenderPathTest, MelodiesOfFewVoicesThroughEveryStageGiveThePerSampleBits) {
    // A run of one voice, or of two struck on one sample, takes its envelope
    // steps inside the oscillator's loop, and leaves it where a release ends.
    // Melodies of one note at a time (each next note struck in the last one's
    // release, or after it ended) and of two-note intervals, released in the
    // attack, the decay and the sustain, with releases ending inside blocks,
    // notes struck on every phase of the step grid, events inside blocks, in
    // blocks of many sizes and at several rates.
    struct MelodyCase {
        int notesTogether;
        int block;
        float rate;
    };
    const MelodyCase cases[] = {{1, 1, 44100.0f},  {1, 37, 48000.0f}, {1, 441, 44100.0f},
                                {1, 4096, 96000.0f}, {2, 5, 44100.0f}, {2, 64, 48000.0f},
                                {2, 1024, 96000.0f}, {2, 4096, 44100.0f}};
    // Samples at 44.1 kHz: released in the attack, the decay, the sustain...
    const int held[] = {300, 1900, 6000, 1100, 2600};
    // ...and the next struck in the release or after it ended.
    const int gaps[] = {150, 2100, 700, 1601, 9};
    for (const MelodyCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.notesTogether) + " notes together, block " +
                     std::to_string(c.block) + ", " + std::to_string(c.rate) + " Hz");
        ToneEngine perSample(44100.0f), runs(44100.0f);
        ASSERT_TRUE(perSample.setRenderPath(EngineRenderPath::kPerSample));
        ASSERT_TRUE(runs.setRenderPath(GetParam()));
        for (ToneEngine* engine : {&perSample, &runs}) {
            for (int i = 0; i < kNumToneParameters; ++i) {
                engine->setParameter(i, kFactoryPrograms[3].values[i]);
            }
            engine->setParameter(kParamAmpLength, 0.02f);  // stages of 25 ms at 44.1 kHz
            engine->setSampleRate(c.rate);
        }
        // The events, in samples: (time, note, on), notes struck on every phase.
        struct Event {
            int time;
            int note;
            bool on;
        };
        std::vector<Event> events;
        int time = 0;
        const double scale = c.rate / 44100.0;
        const auto scaled = [&](int samples) { return static_cast<int>(samples * scale); };
        for (int j = 0; j < 40; ++j) {
            time += 1 + j % 6 + scaled(gaps[j % 5]);
            const int note = 40 + (j * 5) % 36;
            for (int k = 0; k < c.notesTogether; ++k) {
                events.push_back({time, note + 7 * k, true});
                events.push_back({time + scaled(held[(j + 2 * k) % 5]) * (k + 1), note + 7 * k, false});
            }
            time += scaled(held[j % 5]);
        }
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.time < b.time; });
        const int length = time + scaled(8000);
        std::vector<float> expected(c.block), actual(c.block);
        int stagesSeen[4] = {};
        int endsInsideBlocks = 0;
        size_t next = 0;
        bool sounded = false;
        for (int start = 0; start < length;) {
            for (; next < events.size() && events[next].time <= start; ++next) {
                for (ToneEngine* engine : {&perSample, &runs}) {
                    const float velocity = 0.3f + (next % 11) / 16.0f;
                    if (events[next].on) engine->noteOn(events[next].note, velocity);
                    else engine->noteOff(events[next].note);
                }
            }
            if (start == length / 3) {
                for (ToneEngine* engine : {&perSample, &runs}) engine->setParameter(kParamAmpSustain, 0.7f);
            }
            // A block ends at the next event, as a host splits them.
            int frames = std::min(c.block, length - start);
            if (next < events.size()) frames = std::min(frames, events[next].time - start);
            int activeBefore = 0;
            for (int i = 0; i < kNumVoices; ++i) activeBefore += runs.getVoice(i).isActive();
            perSample.renderBlock(expected.data(), frames);
            runs.renderBlock(actual.data(), frames);
            for (int i = 0; i < frames; ++i) {
                ASSERT_TRUE(sameBits(actual[i], expected[i]))
                    << "sample " << start + i << ": " << actual[i] << " vs " << expected[i];
                sounded = sounded || expected[i] != 0.0f;
            }
            int activeAfter = 0;
            for (int i = 0; i < kNumVoices; ++i) {
                const ToneVoice& voice = perSample.getVoice(i);
                activeAfter += runs.getVoice(i).isActive();
                if (voice.isActive()) ++stagesSeen[voice.getAmplitudeState().stage & 3];
            }
            if (frames > 1 && activeAfter < activeBefore) ++endsInsideBlocks;
            start += frames;
        }
        EXPECT_TRUE(sounded);
        for (int stage = 0; stage < 4; ++stage) EXPECT_GT(stagesSeen[stage], 0) << "stage " << stage;
        if (c.block > 1) {
            EXPECT_GT(endsInsideBlocks, 0);
        }
        expectSameEngine(runs, perSample);
    }
}

std::string pathName(const ::testing::TestParamInfo<EngineRenderPath>& info) {
    switch (info.param) {
        case EngineRenderPath::kPortableRuns: return "Portable";
        case EngineRenderPath::kAvx2Runs: return "Avx2";
        case EngineRenderPath::kAvx512Runs: return "Avx512";
        default: return "Sse2";
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, RenderPathTest,
                         ::testing::Values(EngineRenderPath::kPortableRuns,
                                           EngineRenderPath::kSse2Runs,
                                           EngineRenderPath::kAvx2Runs,
                                           EngineRenderPath::kAvx512Runs),
                         pathName);

TEST(RenderPathChoice, TheEngineStartsOnTheFastestKernelTheProcessorHas) {
    const ToneEngine engine(44100.0f);
    const EngineRenderPath fastest = ToneEngine::processorHasAvx512() ? EngineRenderPath::kAvx512Runs
                                     : ToneEngine::processorHasAvx2() ? EngineRenderPath::kAvx2Runs
                                                                      : EngineRenderPath::kSse2Runs;
    EXPECT_EQ(engine.getRenderPath(), fastest);
}

}  // namespace
