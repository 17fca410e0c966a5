// The instrument's sound source: a pool of 128 voices summed into one mono
// sample per render.
//
// A note-on takes the lowest-numbered idle voice; a held note is not struck
// again; with no idle voice the note is dropped. Idle voices cost nothing: the
// list of sounding voices is rebuilt every sixth render and only those voices
// are rendered.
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

constexpr int kNumVoices = 128;
constexpr int kNoNote = -1;
constexpr float kMinConstructionSampleRate = 16000.0f;  // below this the default is taken
constexpr int kRendersPerRefresh = 6;                   // the active list's rebuild period

class ToneEngine {
public:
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
    // The next output sample: the plain sum of the sounding voices.
    float render();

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

    RelaxedFloat sampleRate;
    std::vector<ToneVoice> voices;
    std::array<int32_t, kNumVoices> noteSlots;
    int32_t refreshCountdown = kRendersPerRefresh - 1;
    int32_t activeCount = 0;
    std::array<int32_t, kNumVoices> activeList{};
    ShapeTable shapeTable;
};
