// The instrument's sound source: a pool of 128 voices summed into one mono
// sample per render.
//
// A note-on takes the lowest-numbered idle voice; a held note is not struck
// again; with no idle voice the note is dropped. Idle voices cost nothing: the
// list of sounding voices is refreshed every sixth render and only those voices
// are rendered.
//
// Two renderers give the same samples, bit for bit: render, one sample at a
// time, is the definition; renderBlock renders whole host blocks in runs
// between changes of the list (voice_runs.h), with the voices' oscillators in
// vector registers. The list is only rebuilt at a refresh when a voice started
// or ended since the last rebuild, which gives the list the walk would give.
//
// Threads: noteOn, noteOff, pitchBend and render run on the audio thread and
// allocate nothing, take no lock and make no system call. setParameter may run
// on any thread while the audio thread renders. setSampleRate comes from the
// plug-in's resume. The constructor allocates all memory the engine uses.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "note_frequencies.h"
#include "relaxed_float.h"
#include "shape_table.h"
#include "tone_voice.h"
#include "voice_runs.h"

constexpr int kNoNote = -1;
// The engine's floor for the rate it is built with: below it the default is
// taken. Higher than the voices' floor (kMinVoiceSampleRate) on purpose: it
// only judges the rate the plug-in has before any resume.
constexpr float kMinConstructionSampleRate = 16000.0f;
constexpr int kRendersPerRefresh = 6;  // the active list's refresh period

// How renderBlock renders: per sample through render, or in runs with one of
// the kernels (the portable one on every build, the vector ones on x86).
enum class EngineRenderPath { kPerSample, kPortableRuns, kSse2Runs, kAvx2Runs, kAvx512Runs };

class ToneEngine {
public:
    // The path the engine starts with before it looks at the processor.
#if defined(__x86_64__) || defined(__i386__)
    static constexpr EngineRenderPath kBaselinePath = EngineRenderPath::kSse2Runs;
#else
    static constexpr EngineRenderPath kBaselinePath = EngineRenderPath::kPortableRuns;
#endif

    // A rate below 16000 Hz, or not a number, is replaced by 44100 Hz.
    explicit ToneEngine(float sampleRate);
    ToneEngine(const ToneEngine&) = delete;
    ToneEngine& operator=(const ToneEngine&) = delete;

    // velocity 0..1; exactly 0 is ignored, as is a note outside 0..127.
    void noteOn(int note, float velocity);
    void noteOff(int note);
    // 0..1, 0.5 = centre; every voice bends, sounding or not.
    void pitchBend(float bend);
    // index 0..11; every voice takes the value, sounding or not.
    void setParameter(int index, float value);
    // Any positive rate stands, however low; a rate that is not a positive
    // finite number is ignored.
    void setSampleRate(float sampleRate);
    // [audio-thread] The next output sample: the plain sum of the sounding
    // voices. The per-sample definition of the engine's output.
    float render();
    // [audio-thread] The next `frames` samples into out, the same as that many
    // calls of render. Allocates nothing.
    void renderBlock(float* out, int frames);

    // [main-thread] Chooses renderBlock's path; answers false (and keeps the
    // path) for AVX2 on a processor without it, and for the vector kernels on
    // a build for another processor than x86. The engine starts with the
    // fastest path the processor has.
    bool setRenderPath(EngineRenderPath path);
    EngineRenderPath getRenderPath() const { return renderPath; }
    // Whether this processor can run the AVX2 path: it has AVX2 and FMA.
    static bool processorHasAvx2();
    // Whether it can run the AVX-512 path: AVX-512 F, DQ and VL besides.
    static bool processorHasAvx512();

    // Read-only views, for tests and tools.
    float getSampleRate() const { return sampleRate; }
    const ToneVoice& getVoice(int index) const { return voices[index]; }
    int32_t getNoteOfVoice(int index) const { return noteSlots[index]; }
    int32_t getRefreshCountdown() const { return refreshCountdown; }
    int32_t getActiveCount() const { return activeCount; }
    int32_t getActiveVoice(int position) const { return activeList[position]; }
    const ShapeTable& getShapeTable() const { return shapeTable; }

private:
    void rebuildActiveList();
    // Renders frames samples in runs; the list is fixed within a run but for
    // voices that end in it.
    void renderRuns(float* out, int frames);

    // The active flags changed since the last rebuild: a voice started or ended.
    bool listStale() const { return activeFlagsChanged; }

    RelaxedFloat sampleRate;
    std::vector<ToneVoice> voices;
    std::array<int32_t, kNumVoices> noteSlots;
    int32_t refreshCountdown = kRendersPerRefresh - 1;
    int32_t activeCount = 0;
    std::array<int32_t, kNumVoices> activeList{};
    ShapeTable shapeTable;
    EngineRenderPath renderPath = kBaselinePath;
    // Set by a start, and by a run in which a voice ended without leaving the
    // list yet; cleared by a rebuild. render rebuilds at every refresh and,
    // since it cannot see ends, leaves this set.
    bool activeFlagsChanged = false;
    VoiceRunRenderer runs;
};
