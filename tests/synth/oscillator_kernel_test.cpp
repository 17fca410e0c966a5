// The oscillator kernels against the voice's own arithmetic, lane by lane:
//     u = float(u - c w);  w = float(w + c u);  out = float(gain u)
// in double precision, every stored value a float. The kernels for few
// voices run the recursion in floats with fused multiply-adds and check each
// step against that arithmetic; the states below are ones where the two
// differ (the voice's double lies exactly halfway between two floats), so
// the check must catch them and the samples must still be the voice's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "oscillator_lanes.h"
#include "same_bits.h"
#include "tone_engine.h"

namespace {

using tbtest::sameBits;

struct LaneState {
    float u;
    float w;
    float c;
    float gain;
};

// The voice's step, as ToneVoice::render does it.
void voiceStep(LaneState& lane, double gain, float* out) {
    const double c = lane.c;
    lane.u = static_cast<float>(lane.u - c * lane.w);
    lane.w = static_cast<float>(lane.w + c * lane.u);
    *out = static_cast<float>(gain * lane.u);
}

// The step as one rounding from the exact value (a float fused multiply-add):
// what the short chain computes before its check.
LaneState singleRoundingStep(LaneState lane) {
    lane.u = std::fma(-lane.c, lane.w, lane.u);
    lane.w = std::fma(lane.c, lane.u, lane.w);
    return lane;
}


// States found by search: one step's single rounding differs from the
// voice's double rounding, at the u update and at the w update. The
// coefficients lie just above the one of 50 Hz at 44.1 kHz.
constexpr LaneState kUStepDiffers = {0x1.8p-1f, 0x1.8e6da6p-3f, 0x1.d2dd4ap-8f, 0.5f};
constexpr LaneState kWStepDiffers = {0x1.995ed6p-3f, 0x1.8p-1f, 0x1.d2dd4ap-8f, 0.5f};
constexpr LaneState kUStepDiffersToo = {0x1.8p-1f, 0x1.d72176p-3f, 0x1.d2de4ap-8f, 0.25f};
constexpr LaneState kWStepDiffersToo = {0x1.e212acp-3f, 0x1.8p-1f, 0x1.d2de4ap-8f, 0.25f};
// States on a voice's orbit whose step kStepsToDiffering samples on differs:
// a kernel that checks a span of samples at a time meets them past its first
// span.
constexpr int kStepsToDiffering = 37;
constexpr LaneState kUStepDiffersLater = {-0x1.b2478ep-2f, 0x1.5b40acp-1f, 0x1.a9c7b4p-7f, 0.5f};
constexpr LaneState kWStepDiffersLater = {-0x1.11333cp-1f, 0x1.ecfedp-2f, 0x1.291b2ep-3f, 0.75f};

// A lane on a sine of a random frequency and phase, as a voice holds it.
LaneState randomLane(std::mt19937& random) {
    std::uniform_real_distribution<double> frequency(50.0, 15000.0);
    std::uniform_real_distribution<double> phase(0.0, 6.283185307179586);
    std::uniform_real_distribution<float> gain(0.0f, 1.0f);
    const double f = frequency(random);
    const double p = phase(random);
    const float c = static_cast<float>(2.0 * std::sin(3.141592653589793 * f / 44100.0));
    const double m = std::fabs(std::cos(p)) + std::fabs(std::sin(p));
    return {static_cast<float>(std::cos(p) / m), static_cast<float>(std::sin(p) / m), c,
            gain(random)};
}

// A batch of groups for one kernel, with its lanes' output columns and an
// optional gain schedule, run against lanes stepped the voice's way.
class KernelRun {
public:
    KernelRun(const OscillatorKernel& kernel, int groupCount, int length, bool scheduled)
        : kernel(kernel),
          length(length),
          groups(static_cast<std::size_t>(groupCount)),
          expected(static_cast<std::size_t>(groupCount * kMaxLanes)),
          columns(static_cast<std::size_t>(groupCount * kMaxLanes * length)),
          wanted(columns.size()),
          schedules(static_cast<std::size_t>(groupCount)) {
        for (int g = 0; g < groupCount; ++g) {
            OscillatorLanes& lanes = groups[static_cast<std::size_t>(g)].lanes;
            for (int l = 0; l < kMaxLanes; ++l) {
                lanes.column[l] = column(g, l);
                lanes.u[l] = lanes.w[l] = lanes.coefficient[l] = lanes.gain[l] = 0.0;
            }
            if (scheduled) {
                std::vector<double>& schedule = schedules[static_cast<std::size_t>(g)];
                schedule.resize(static_cast<std::size_t>(length * kMaxLanes) + 4);
                lanes.gains = alignedSchedule(schedule);
                lanes.gainStride = kMaxLanes;
            } else {
                lanes.gains = lanes.gain;
                lanes.gainStride = 0;
            }
        }
    }

    // Puts a state into lane l of group g (for the whole stretch when the
    // gain is the lane's own; from sample `from` on, slowly changing, when
    // scheduled).
    void setLane(int g, int l, const LaneState& state) {
        OscillatorLanes& lanes = groups[static_cast<std::size_t>(g)].lanes;
        lanes.u[l] = state.u;
        lanes.w[l] = state.w;
        lanes.coefficient[l] = state.c;
        lanes.gain[l] = state.gain;
        expectedLane(g, l) = state;
        if (lanes.gainStride != 0) {
            double* schedule = const_cast<double*>(lanes.gains);
            for (int t = 0; t < length; ++t) {
                schedule[t * kMaxLanes + l] = state.gain * (1.0 - t / (4.0 * length));
            }
        }
    }

    // The kernel over [from, to), and the voice's arithmetic over the same samples.
    void run(int from, int to) {
        std::vector<OscillatorLanes*> batch;
        for (auto& group : groups) batch.push_back(&group.lanes);
        kernel.oscillate(batch.data(), static_cast<int>(batch.size()), from, to);
        for (int g = 0; g < static_cast<int>(groups.size()); ++g) {
            const OscillatorLanes& lanes = groups[static_cast<std::size_t>(g)].lanes;
            for (int l = 0; l < kernel.lanes; ++l) {
                LaneState& lane = expectedLane(g, l);
                for (int t = from; t < to; ++t) {
                    voiceStep(lane, lanes.gains[t * lanes.gainStride + l],
                              &wanted[index(g, l, t)]);
                }
            }
        }
    }

    void expectVoiceResults(int from, int to) {
        for (int g = 0; g < static_cast<int>(groups.size()); ++g) {
            const OscillatorLanes& lanes = groups[static_cast<std::size_t>(g)].lanes;
            for (int l = 0; l < kernel.lanes; ++l) {
                const std::string where = std::string(kernel.name) + " group " +
                                          std::to_string(g) + " lane " + std::to_string(l);
                for (int t = from; t < to; ++t) {
                    ASSERT_TRUE(sameBits(columns[index(g, l, t)], wanted[index(g, l, t)]))
                        << where << " sample " << t << ": " << columns[index(g, l, t)] << " vs "
                        << wanted[index(g, l, t)];
                }
                const LaneState& lane = expectedLane(g, l);
                EXPECT_SAME_FLOAT(static_cast<float>(lanes.u[l]), lane.u, where + " u");
                EXPECT_SAME_FLOAT(static_cast<float>(lanes.w[l]), lane.w, where + " w");
            }
        }
    }

private:
    struct Group {
        OscillatorLanes lanes;
    };

    static const double* alignedSchedule(std::vector<double>& schedule) {
        auto address = reinterpret_cast<std::uintptr_t>(schedule.data());
        return schedule.data() + ((32 - address % 32) % 32) / sizeof(double);
    }
    std::size_t index(int g, int l, int t) const {
        return static_cast<std::size_t>((g * kMaxLanes + l) * length + t);
    }
    float* column(int g, int l) { return &columns[index(g, l, 0)]; }
    LaneState& expectedLane(int g, int l) {
        return expected[static_cast<std::size_t>(g * kMaxLanes + l)];
    }

    const OscillatorKernel& kernel;
    int length;
    std::vector<Group> groups;
    std::vector<LaneState> expected;
    std::vector<float> columns;
    std::vector<float> wanted;
    std::vector<std::vector<double>> schedules;
};

std::vector<const OscillatorKernel*> kernelsOfThisProcessor() {
    std::vector<const OscillatorKernel*> kernels = {&kSse2Kernel};
    if (ToneEngine::processorHasAvx2()) {
        kernels.push_back(&kAvx2Kernel);
        kernels.push_back(&kAvx2PairKernel);
    }
    if (ToneEngine::processorHasAvx512()) kernels.push_back(&avx512Kernel());
    return kernels;
}

TEST(OscillatorKernel, TheFixturesRoundDifferentlyOnceThanTwice) {
    // Without this the tests below would prove nothing about the check.
    struct Fixture {
        LaneState state;
        bool uDiffers;  // else the u update agrees and the w update differs
    };
    const Fixture fixtures[] = {{kUStepDiffers, true},
                                {kUStepDiffersToo, true},
                                {kWStepDiffers, false},
                                {kWStepDiffersToo, false}};
    for (const Fixture& fixture : fixtures) {
        LaneState voice = fixture.state;
        float out = 0.0f;
        voiceStep(voice, 1.0, &out);
        const LaneState single = singleRoundingStep(fixture.state);
        SCOPED_TRACE(std::to_string(fixture.state.u) + ", " + std::to_string(fixture.state.w));
        EXPECT_NE(sameBits(single.u, voice.u), fixture.uDiffers);
        if (!fixture.uDiffers) {
            EXPECT_FALSE(sameBits(single.w, voice.w));
        }
    }
    // The later ones: every step agrees up to the one that differs.
    const Fixture later[] = {{kUStepDiffersLater, true}, {kWStepDiffersLater, false}};
    for (const Fixture& fixture : later) {
        LaneState voice = fixture.state;
        float out = 0.0f;
        for (int step = 0; step <= kStepsToDiffering; ++step) {
            const LaneState single = singleRoundingStep(voice);
            voiceStep(voice, 1.0, &out);
            const bool differs = !sameBits(single.u, voice.u) || !sameBits(single.w, voice.w);
            ASSERT_EQ(differs, step == kStepsToDiffering) << "step " << step;
            if (step == kStepsToDiffering) {
                EXPECT_NE(sameBits(single.u, voice.u), fixture.uDiffers);
            }
        }
    }
}

TEST(OscillatorKernel, EveryBatchLengthAndLaneGivesTheVoicesArithmetic) {
    std::mt19937 random(20261219);
    const int lengths[] = {1, 3, 4, 5, 8, 63, 130};
    for (const OscillatorKernel* kernel : kernelsOfThisProcessor()) {
        for (int groupCount : {1, 2, 3, 4, 5, 6, 7, kernel->batch}) {
            for (int length : lengths) {
                for (bool scheduled : {false, true}) {
                    SCOPED_TRACE(std::string(kernel->name) + ", " + std::to_string(groupCount) +
                                 " groups, " + std::to_string(length) + " samples" +
                                 (scheduled ? ", scheduled gains" : ""));
                    KernelRun run(*kernel, groupCount, length, scheduled);
                    for (int g = 0; g < groupCount; ++g) {
                        for (int l = 0; l < kernel->lanes; ++l) run.setLane(g, l, randomLane(random));
                    }
                    run.run(0, length);
                    run.expectVoiceResults(0, length);
                }
            }
        }
    }
}

// A state whose step rounds differently in floats, placed in one lane of one
// group, at the start of a stretch that starts at `from`.
struct DifferingCase {
    const char* name;
    LaneState state;
    int group;
    int lane;
    int from;
    int to;
};

TEST(OscillatorKernel, AStepThatRoundsDifferentlyInFloatsStillGivesTheVoicesBits) {
    const DifferingCase cases[] = {
        {"u step, first lane", kUStepDiffers, 0, 0, 0, 16},
        {"w step, first lane", kWStepDiffers, 0, 0, 0, 16},
        {"u step, second lane", kUStepDiffersToo, 0, 1, 0, 9},
        {"w step, second lane", kWStepDiffersToo, 0, 1, 0, 9},
        {"u step inside a block", kUStepDiffers, 0, 0, 5, 21},
        {"w step, second group", kWStepDiffers, 1, 1, 2, 11},
        {"u step, last group, stretch of one", kUStepDiffersToo, 1, 0, 7, 8},
        {"u step 37 samples on", kUStepDiffersLater, 0, 0, 0, 60},
        {"w step 37 samples on, second lane", kWStepDiffersLater, 1, 1, 3, 44},
    };
    std::mt19937 random(7);
    for (const OscillatorKernel* kernel : kernelsOfThisProcessor()) {
        for (const DifferingCase& c : cases) {
            // Batches of two groups, and of four to eight (where a kernel takes
            // two groups to a register), the state in one of the last two.
            for (int groupCount : {2, 4, 6, 8}) {
                if (groupCount > kernel->batch) continue;
                for (bool scheduled : {false, true}) {
                    SCOPED_TRACE(std::string(kernel->name) + ": " + c.name + ", " +
                                 std::to_string(groupCount) + " groups" +
                                 (scheduled ? ", scheduled gains" : ""));
                    KernelRun run(*kernel, groupCount, c.to, scheduled);
                    for (int g = 0; g < groupCount; ++g) {
                        for (int l = 0; l < kernel->lanes; ++l) run.setLane(g, l, randomLane(random));
                    }
                    // The lanes run up to `from`; there the state is put in.
                    run.run(0, c.from);
                    run.setLane(c.group + groupCount - 2, c.lane, c.state);
                    run.run(c.from, c.to);
                    run.expectVoiceResults(0, c.to);
                }
            }
        }
    }
}

TEST(OscillatorKernel, EveryLaneOfAGroupMayRoundDifferentlyAtOnce) {
    for (const OscillatorKernel* kernel : kernelsOfThisProcessor()) {
        SCOPED_TRACE(kernel->name);
        const LaneState states[] = {kUStepDiffers, kWStepDiffers, kUStepDiffersToo,
                                    kWStepDiffersToo};
        for (int groupCount : {1, 4, kernel->batch}) {
            KernelRun run(*kernel, groupCount, 12, false);
            for (int g = 0; g < groupCount; ++g) {
                for (int l = 0; l < kernel->lanes; ++l) run.setLane(g, l, states[(l + g) % 4]);
            }
            run.run(0, 12);
            run.expectVoiceResults(0, 12);
        }
    }
}

// One lane's envelope for the kernels that step it: the envelope's own state,
// stepped by Envelope::step for the expected gains.
struct LaneEnvelope {
    int stage;
    float position;
    float value;
    float rate;  // of the stage it is in, positions per sample
    bool released;
    float sustain;
    float releaseStart;
    float velocity;
};

class SteppedLane {
public:
    explicit SteppedLane(const LaneEnvelope& e) : velocity(e.velocity), released(e.released) {
        settings.sustain = e.sustain;
        state.stage = e.stage;
        state.position = e.position;
        state.value = e.value;
        state.attackRate = e.rate;
        state.decayRate = e.rate;
        state.releaseRate = e.rate;
        state.releaseStart = e.releaseStart;
    }
    // Fills lane l of the kernel's lanes as the run renderer does.
    void load(EnvelopeLanes& lanes, int l) const {
        lanes.attackMove[l] = kStepMoveSamples * state.attackRate;
        lanes.decayMove[l] = -(kStepMoveSamples * state.decayRate);
        lanes.releaseMove[l] = -(kStepMoveSamples * state.releaseRate);
        lanes.sustainLevel[l] = settings.sustain;
        lanes.sustain[l] = lanes.sustainLevel[l];
        lanes.releaseStart[l] = state.releaseStart;
        lanes.velocity[l] = velocity;
        lanes.position[l] = state.position;
        lanes.value[l] = state.value;
        lanes.stage[l] = state.stage;
        lanes.released[l] = released ? -1 : 0;
        lanes.ended[l] = 0;
    }
    // A step; true when it ended the release.
    bool step() { return Envelope(settings, raw, state, kAmplitudeDecayStart).step(kShapeTableValues.data(), released); }
    double gain() const { return static_cast<double>(state.value) * velocity; }
    const EnvelopeState& getState() const { return state; }

private:
    EnvelopeSettings settings;
    EnvelopeRaw raw;
    EnvelopeState state;
    float velocity;
    bool released;
};

struct SteppingCase {
    const char* name;
    LaneState oscillators[kMaxLanes];
    LaneEnvelope envelopes[kMaxLanes];
    int from;
    int to;
    int firstStep;  // group 0's, at or after from; group g's comes g samples later
    bool ends;      // some lane's release ends inside the stretch
};

// One stretch of a kernel that steps in its loop, against the definition:
// Envelope::step on each step's sample, before that sample's output, and the
// voice's arithmetic; the kernel must stop at the set of four samples (or
// the last sample) that holds the first step ending a release.
void expectSteppingLikeTheDefinition(const OscillatorKernel& kernel, int groupCount,
                                     const SteppingCase& c) {
    constexpr int kLength = 64;
    const int lanes = kernel.lanes;
    std::vector<OscillatorLanes> groups(static_cast<std::size_t>(groupCount));
    std::vector<EnvelopeLanes> envelopes(static_cast<std::size_t>(groupCount));
    std::vector<float> columns(static_cast<std::size_t>(groupCount * kMaxLanes * kLength), -1.0f);
    std::vector<SteppedLane> expectedEnvelope;
    std::vector<LaneState> expectedLane;
    std::vector<int> nextSteps;
    const auto at = [&](int g, int l, int t) {
        return static_cast<std::size_t>((g * kMaxLanes + l) * kLength + t);
    };
    for (int g = 0; g < groupCount; ++g) {
        OscillatorLanes& group = groups[static_cast<std::size_t>(g)];
        EnvelopeLanes& e = envelopes[static_cast<std::size_t>(g)];
        group = OscillatorLanes{};
        e = EnvelopeLanes{};
        for (int l = 0; l < kMaxLanes; ++l) {
            group.column[l] = &columns[at(g, l, 0)];
            e.stage[l] = -1;  // no voice
        }
        for (int l = 0; l < lanes; ++l) {
            const int k = (l + g) % kMaxLanes;
            const LaneState& oscillator = c.oscillators[k];
            group.u[l] = oscillator.u;
            group.w[l] = oscillator.w;
            group.coefficient[l] = oscillator.c;
            expectedLane.push_back(oscillator);
            expectedEnvelope.emplace_back(c.envelopes[k]);
            expectedEnvelope.back().load(e, l);
        }
        group.gains = group.gain;
        nextSteps.push_back(c.firstStep + g);
    }
    // Where the first release ends, on copies of the envelopes.
    int endsAt = -1;
    {
        std::vector<SteppedLane> trial = expectedEnvelope;
        std::vector<int> next = nextSteps;
        for (int t = c.from; t < c.to && endsAt < 0; ++t) {
            for (int g = 0; g < groupCount; ++g) {
                if (next[static_cast<std::size_t>(g)] != t) continue;
                next[static_cast<std::size_t>(g)] += kSamplesPerStep;
                for (int l = 0; l < lanes; ++l) {
                    if (trial[static_cast<std::size_t>(g * lanes + l)].step()) endsAt = t;
                }
            }
        }
    }
    EXPECT_EQ(endsAt >= 0, c.ends) << "the case's envelopes end where it says";

    std::vector<OscillatorLanes*> batch;
    std::vector<EnvelopeLanes*> envelopeBatch;
    for (int g = 0; g < groupCount; ++g) {
        batch.push_back(&groups[static_cast<std::size_t>(g)]);
        envelopeBatch.push_back(&envelopes[static_cast<std::size_t>(g)]);
    }
    std::vector<int> kernelNext = nextSteps;
    const int reached =
        kernel.oscillateStepping(batch.data(), envelopeBatch.data(), kernelNext.data(), groupCount,
                                 kWideShapeTableValues.data(), c.from, c.to);
    if (endsAt < 0) {
        EXPECT_EQ(reached, c.to);
    } else {
        EXPECT_LE(reached, endsAt);
        EXPECT_GE(reached, c.from);
        // A kernel stops at the ending step's own sample, or at the start of
        // its set of four (sets start at from; past the last whole set,
        // samples one by one), never earlier.
        const int lastSet = c.from + (c.to - c.from) / 4 * 4;
        const int setStart = endsAt >= lastSet ? endsAt : c.from + (endsAt - c.from) / 4 * 4;
        EXPECT_TRUE(reached == endsAt || reached == setStart)
            << "reached " << reached << ", the step at " << endsAt;
    }

    std::vector<float> wanted(columns.size(), -1.0f);
    int stepsTaken = 0;
    for (int t = c.from; t < reached; ++t) {
        for (int g = 0; g < groupCount; ++g) {
            if (nextSteps[static_cast<std::size_t>(g)] != t) continue;
            nextSteps[static_cast<std::size_t>(g)] += kSamplesPerStep;
            ++stepsTaken;
            for (int l = 0; l < lanes; ++l) {
                EXPECT_FALSE(expectedEnvelope[static_cast<std::size_t>(g * lanes + l)].step()) << t;
            }
        }
        for (int g = 0; g < groupCount; ++g) {
            for (int l = 0; l < lanes; ++l) {
                const auto k = static_cast<std::size_t>(g * lanes + l);
                voiceStep(expectedLane[k], expectedEnvelope[k].gain(), &wanted[at(g, l, t)]);
            }
        }
    }
    if (reached > c.from + kSamplesPerStep) {
        EXPECT_GT(stepsTaken, 0);
    }
    for (int g = 0; g < groupCount; ++g) {
        const auto gi = static_cast<std::size_t>(g);
        EXPECT_EQ(kernelNext[gi], nextSteps[gi]) << "group " << g << ": the next step";
        for (int l = 0; l < lanes; ++l) {
            const std::string where = "group " + std::to_string(g) + " lane " + std::to_string(l);
            for (int t = c.from; t < reached; ++t) {
                ASSERT_TRUE(sameBits(columns[at(g, l, t)], wanted[at(g, l, t)]))
                    << where << " sample " << t << ": " << columns[at(g, l, t)] << " vs "
                    << wanted[at(g, l, t)];
            }
            const auto k = static_cast<std::size_t>(g * lanes + l);
            EXPECT_SAME_FLOAT(static_cast<float>(groups[gi].u[l]), expectedLane[k].u, where + " u");
            EXPECT_SAME_FLOAT(static_cast<float>(groups[gi].w[l]), expectedLane[k].w, where + " w");
            const EnvelopeState& state = expectedEnvelope[k].getState();
            EXPECT_EQ(envelopes[gi].stage[l], state.stage) << where;
            EXPECT_SAME_FLOAT(envelopes[gi].position[l], state.position, where + " position");
            EXPECT_SAME_FLOAT(envelopes[gi].value[l], state.value, where + " value");
        }
    }
}

TEST(OscillatorKernel, StepsInsideTheOscillatorLoopGiveTheVoicesBits) {
    // The kernels that step a few groups' envelopes in the oscillators' loop:
    // every stage, steps on every phase of the sets of four samples, stretches
    // that start and end inside a set, the float chain's rare differing steps,
    // and releases that end, before whose step the kernel must stop.
    constexpr LaneState kPlain = {0x1.6a09e6p-1f, 0x1.6a09e6p-1f, 0x1.0c9p-4f, 0.0f};
    constexpr LaneState kOther = {-0x1.2p-1f, 0x1.3p-2f, 0x1.2d97c8p-3f, 0.0f};
    constexpr LaneState kLow = {0x1.fffffep-1f, 0.0f, 0x1.d2dd4ap-8f, 0.0f};
    constexpr LaneEnvelope kAttack = {kStageAttack, 100.25f, 0.3f, 1.7f, false, 0.4f, 0.0f, 0.8f};
    constexpr LaneEnvelope kAttackEnding = {kStageAttack, 2040.0f, 0.9f, 3.1f, false, 0.4f, 0.0f, 0.55f};
    constexpr LaneEnvelope kDecay = {kStageDecay, 1500.5f, 0.7f, 9.3f, false, 0.4f, 0.0f, 0.25f};
    constexpr LaneEnvelope kDecayEnding = {kStageDecay, 30.0f, 0.45f, 2.9f, false, 0.4f, 0.0f, 1.0f};
    constexpr LaneEnvelope kSustain = {kStageSustain, 2047.0f, 0.4f, 2.0f, false, 0.4f, 0.0f, 0.6f};
    constexpr LaneEnvelope kRelease = {kStageRelease, 1800.0f, 0.6f, 4.4f, true, 0.4f, 0.61f, 0.7f};
    constexpr LaneEnvelope kReleasedInAttack = {kStageAttack, 0.0f, 0.0f, 4.4f, true, 0.4f, 0.0f, 0.7f};
    // Below position 1 after its second step (5 x 0.61 = 3.05 a step).
    constexpr LaneEnvelope kReleaseEnding = {kStageRelease, 7.0f, 0.05f, 0.61f, true, 0.4f, 0.2f, 0.9f};
    // And one that ends at its first step.
    constexpr LaneEnvelope kReleaseEndingNow = {kStageRelease, 2.0f, 0.01f, 0.61f, true, 0.4f, 0.2f, 0.5f};
    const SteppingCase cases[] = {
        {"every stage", {kPlain, kOther, kLow, kPlain}, {kAttack, kDecay, kSustain, kRelease}, 0, 64, 0, false},
        {"attack into decay", {kOther, kPlain, kLow, kOther}, {kAttackEnding, kAttack, kDecay, kAttackEnding}, 0, 64, 3, false},
        {"decay into sustain", {kPlain, kOther, kPlain, kLow}, {kDecayEnding, kSustain, kDecayEnding, kAttack}, 2, 61, 5, false},
        {"a released attack", {kOther, kPlain, kLow, kPlain}, {kRelease, kReleasedInAttack, kAttack, kReleasedInAttack}, 1, 30, 2, false},
        {"steps on the last sample of a set", {kPlain, kOther, kOther, kLow}, {kAttack, kRelease, kDecay, kAttack}, 0, 40, 3, false},
        {"a stretch inside one set", {kPlain, kOther, kLow, kPlain}, {kDecay, kAttack, kRelease, kDecay}, 5, 7, 6, false},
        {"the float chain differs at u", {kUStepDiffers, kPlain, kUStepDiffersToo, kOther}, {kAttack, kDecay, kRelease, kAttack}, 0, 32, 1, false},
        {"the float chain differs at w", {kOther, kWStepDiffers, kLow, kWStepDiffersToo}, {kRelease, kAttack, kDecay, kRelease}, 4, 29, 4, false},
        {"the float chain differs 37 samples on", {kUStepDiffersLater, kWStepDiffersLater, kOther, kUStepDiffersLater}, {kAttack, kRelease, kDecay, kAttack}, 0, 64, 2, false},
        {"a release ends", {kPlain, kOther, kLow, kPlain}, {kReleaseEnding, kAttack, kDecay, kAttack}, 0, 64, 2, true},
        {"a release ends in the last samples", {kPlain, kOther, kLow, kOther}, {kAttack, kReleaseEnding, kAttack, kDecay}, 3, 14, 5, true},
        {"a release ends in the first set", {kOther, kPlain, kPlain, kLow}, {kAttack, kReleaseEndingNow, kRelease, kDecay}, 0, 64, 1, true},
    };
    std::vector<const OscillatorKernel*> kernels;
    for (const OscillatorKernel* kernel : kernelsOfThisProcessor()) {
        if (kernel->oscillateStepping != nullptr) kernels.push_back(kernel);
    }
    if (ToneEngine::processorHasAvx2()) {
        EXPECT_GE(kernels.size(), 2u);
    }
    for (const OscillatorKernel* kernel : kernels) {
        for (int groupCount = 1; groupCount <= kernel->steppingBatch; ++groupCount) {
            for (const SteppingCase& c : cases) {
                SCOPED_TRACE(std::string(kernel->name) + ", " + std::to_string(groupCount) +
                             " groups: " + c.name);
                expectSteppingLikeTheDefinition(*kernel, groupCount, c);
            }
        }
    }
}

}  // namespace
