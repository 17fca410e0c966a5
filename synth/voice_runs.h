// The engine's fast renderer: the sounding voices over a run of samples at
// once, with the same results, bit for bit, as rendering them sample by sample.
//
// Between two changes of the engine's active list, every voice in the list
// renders every sample, so each voice's stretch can be computed on its own and
// the outputs summed afterwards, sample by sample in list order. The voices'
// oscillators go side by side into the lanes of a vector kernel; between
// kernel calls the voices take their envelope steps where their countdowns
// fall, through ToneVoice's own step. A voice whose step would change nothing
// (a held sustain) takes no step call at all; its countdown is moved on at the
// end of the run by the count the steps would have left.
//
// While the pitch envelopes are off, a step changes only a voice's gain:
// then the envelopes of a group are stepped a chunk ahead of its
// oscillators (by the kernel itself where it has a step of its own, else
// voice by voice through ToneVoice's amplitude step), the gains written into
// a schedule the kernel reads sample by sample, and the kernel runs whole
// chunks. Groups whose lanes hold the same envelopes lane for lane (the notes
// of chords struck together at one velocity) step them once: the first such
// group steps and the others read its schedule, since the same envelope
// state, stepped on the same samples, goes through the same values.
//
// A run of a few groups, all stepping, takes its steps inside the
// oscillators' loop where the kernel can, rather than ahead of it, so that
// the chains overlap; only where a step ends a release is the rest of that
// chunk stepped ahead.
//
// A voice whose oscillator could near its swing bound in the run
// (ToneVoice::swingStaysNarrow, or swingStaysNarrowAtItsFrequency where the
// run's frequencies stay) takes no lane: the kernels leave the bound
// out, so it renders sample by sample through ToneVoice::render into its
// row, beside the kernels' lanes.
//
// A run is given the list at its start and the samples at which the list is
// refreshed; a voice ending inside the run renders up to the first refresh
// after its end and is dropped from the list there, as the engine's rebuild
// would drop it. No voice starts inside a run.
//
// Threads: audio thread only; allocates nothing (all space is held here).
// That space is left uninitialised: every run writes what it reads, so the
// pages of groups, gain schedules and rows that no run needs are never
// touched (the plug-in loads without faulting them in).
#pragma once

#include <array>
#include <cstdint>

#include "oscillator_lanes.h"
#include "shape_table.h"
#include "tone_voice.h"

constexpr int kRunChunk = 64;  // samples per kernel pass; outputs are held for one chunk
// Runs of up to kLongChunkVoices voices take passes of kLongChunk samples:
// their rows and schedules still fit the space of the shorter passes, and
// the passes' own cost, a large part of a few voices' work, comes less often.
constexpr int kLongChunk = 256;
constexpr int kLongChunkVoices = 4;

class VoiceRunRenderer {
public:
    VoiceRunRenderer(const OscillatorKernel& wide, const OscillatorKernel& narrow)
        : chosenKernel(&wide), narrowKernel(&narrow), kernel(&wide) {}

    // The kernel for runs of more voices than the narrow kernel's lanes, and
    // the narrow one, whose chain is shorter, for runs of one or two voices.
    void setKernels(const OscillatorKernel& wide, const OscillatorKernel& narrow) {
        chosenKernel = &wide;
        narrowKernel = &narrow;
    }
    const OscillatorKernel& getKernel() const { return *chosenKernel; }

    // [audio-thread] Renders `length` samples of the voices list[0..count-1]
    // (ascending voice indices) into out; the list is refreshed at the samples
    // firstRefresh + 6 j. Voices dropped by those refreshes are removed from
    // the list; answers the new count.
    int render(ToneVoice* voices, int32_t* list, int count, int firstRefresh, int length,
               float* out);

private:
    struct Lane {
        ToneVoice* voice;  // null for a lane that only fills its group
        int position;      // in the list, and the row of its outputs
        int nextStep;      // run sample of its next step call; kNever when it needs none
        int stop;          // run sample at which it leaves the list; kNever if it stays
        bool done;         // left the list: its state is written back
    };
    // A voice rendered sample by sample.
    struct Solo {
        ToneVoice* voice;
        int position;  // in the list, and the row of its outputs
        int stop;      // run sample at which it leaves the list; kNever if it stays
        bool done;     // left the list
    };
    struct Group {
        OscillatorLanes lanes;
        Lane lane[kMaxLanes];
        int nextEvent;
        // The run sample of the lanes' next step, when the kernel steps them
        // (the lanes of a group step on the same samples).
        int nextStep;
        // No lane's step changes anything (held sustains): no steps, and
        // the kernel reads the lanes' own gains.
        bool stands;
        // The group whose envelopes equal this one's lanes (it takes the
        // steps and writes the gains for both), or -1: this one steps its own.
        int leader;
    };
    // Voices are grouped by the phase of their steps (kSamplesPerStep phases,
    // and one for voices outside them), each phase's groups full but its
    // last: with at least two lanes a group (every kernel has), no more
    // groups than this can form.
    static constexpr int kPhaseKinds = kSamplesPerStep + 1;
    static constexpr int kMinLanes = 2;
    static constexpr int kMaxGroups = (kNumVoices + kPhaseKinds * (kMinLanes - 1)) / kMinLanes;
    static constexpr int kRows = kNumVoices + 1;  // the last row takes filler lanes
    static_assert((kLongChunkVoices + 1) * kLongChunk <= kRows * kRunChunk,
                  "a long pass's rows fit the rows' space");
    static_assert(kLongChunkVoices * kLongChunk <= kMaxGroups * kRunChunk,
                  "a long pass's schedules fit the schedules' space");

    void formGroups(ToneVoice* voices, const int32_t* list, int count, int firstRefresh,
                    int length);
    // The solo voices over one chunk.
    void renderSolos(int chunkStart, int chunkEnd, int firstRefresh, int length);
    // Groups first..first+count-1 over one chunk.
    void renderBatch(int first, int count, int chunkStart, int chunkEnd, int firstRefresh,
                     int length);
    void startLane(Group& group, int l, ToneVoice* voice, int position, int firstRefresh,
                   int length);
    void loadLane(Group& group, int l);
    void storeLane(Group& group, int l);
    void handleEvents(Group& group, int t, int chunkStart, int firstRefresh, int length);
    // Steps the envelopes of a group's lanes over the chunk and writes its
    // gain schedule.
    void stepAhead(Group& group, int chunkStart, int chunkEnd, int firstRefresh, int length);
    // The same for every group that steps, by the kernel, all at once, from
    // the chunk's sample `from` on.
    void kernelStepAhead(int from, int chunkStart, int chunkEnd, int firstRefresh, int length);
    // A chunk of a run whose groups the kernel steps in its oscillator loop.
    void renderSteppingChunk(int chunkStart, int chunkEnd, int firstRefresh, int length);
    void endLane(Group& group, int l, int t, int chunkStart);
    void loadEnvelope(Group& group, int l);
    void storeEnvelope(Group& group, int l);
    void updateNextEvent(Group& group);
    // Points groups whose envelopes, lane for lane, equal an earlier group's
    // at the steps and gains of that one.
    void findLeaders();
    bool followsEnvelopes(const Group& group, const Group& leader) const;
    // The group that steps this group's envelopes.
    Group& stepperOf(Group& group) { return group.leader < 0 ? group : groups[group.leader]; }
    float* row(int position) { return columns.data() + position * chunkLength; }
    // Where the lanes without a voice write: the last chunkLength floats,
    // past every row a run of this chunk length uses.
    float* fillerRow() { return columns.data() + columns.size() - chunkLength; }
    // A group's gain schedule and its envelopes for the kernel, kept apart from
    // the groups so that the oscillators' state lies close together.
    double* scheduleOf(const Group& group) {
        return schedules.data() + (&group - groups.data()) * chunkLength * kMaxLanes;
    }
    EnvelopeLanes& envelopesOf(const Group& group) { return envelopes[&group - groups.data()]; }
    const EnvelopeLanes& envelopesOf(const Group& group) const {
        return envelopes[&group - groups.data()];
    }

    const OscillatorKernel* chosenKernel;
    const OscillatorKernel* narrowKernel;
    const OscillatorKernel* kernel;  // the current run's
    bool steppingAhead = false;      // the current run's pitch envelopes are all off
    bool kernelSteps = false;        // ... and the kernel steps the envelopes
    bool stepsInLoop = false;        // ... of its few groups, inside the oscillators' loop
    int chunkLength = kRunChunk;     // the current run's samples per pass
    int groupCount = 0;
    alignas(32) std::array<Group, kMaxGroups> groups;
    // Lane l's gain for chunk sample t at [t * kMaxLanes + l], while stepping ahead.
    // (Each group's schedule is chunkLength x kMaxLanes gains, 32-byte aligned.)
    alignas(32) std::array<double, kMaxGroups * kRunChunk * kMaxLanes> schedules;
    std::array<EnvelopeLanes, kMaxGroups> envelopes;
    alignas(32) std::array<float, kRows * kRunChunk> columns;
    std::array<bool, kNumVoices> left{};  // by list position: dropped during this run
    std::array<bool, kNumVoices> alone{};  // by list position: rendered as a solo
    std::array<Solo, kNumVoices> solos;
    int soloCount = 0;
    std::array<int, kNumVoices> clearRows{};
    int rowsToClear = 0;
};
