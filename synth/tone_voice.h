// One voice of the engine: a recursive sine oscillator with an amplitude and a
// pitch envelope.
//
// The oscillator runs u = u - c * w, w = w + c * u with c = 2 sin(pi f / sr),
// which gives a sine of exactly f; c is recomputed only when the frequency
// changes (note start, pitch bend, and every envelope step while the pitch
// envelope is on).
//
// Arithmetic is done in double precision; every stored value is a float.
//
// Threads: setParameter may run on any thread while the audio thread renders;
// every field it writes is a RelaxedFloat. applySampleRate comes from the
// plug-in's resume. Everything else runs on the audio thread and allocates
// nothing.
#pragma once

#include <cmath>
#include <cstdint>

#include "envelope.h"
#include "relaxed_float.h"
#include "sample_rate_floor.h"
#include "shape_table.h"

// The voice's own floor, checked when a note starts: below it the voice takes
// the default. It is the framework's floor for the host's rate (at or below it
// the host's answer is not believed), so a rate that passed the framework
// passes here too.
constexpr float kMinVoiceSampleRate = kLowestHostSampleRate;
constexpr float kDefaultSampleRate = 44100.0f;
constexpr double kMinFrequency = 50.0;  // Hz
// The widest the oscillator's u and w may swing: a level of 8 (+18 dBFS). The
// recursion keeps q = u^2 + w^2 - c u w, and with |u| + |w| brought to 1 at
// each change of frequency (q at most 1) its level is up to
// 1 / sqrt(1 - c^2 / 4) = 1 / cos(pi f / sr): below 7 up to 20 kHz at 44.1 kHz,
// but without limit as f nears an odd multiple of half the sample rate (at a
// coefficient of exactly 2, u grows by about 2 every sample). A state that
// would swing past this is scaled back onto it.
constexpr double kMaxOscillatorSwing = 8.0;
constexpr int kNumVoices = 128;          // the engine's pool

// Parameter indices, as the plug-in numbers them.
enum ToneParameter {
    kParamOctave = 0,
    kParamAmpAttack,
    kParamAmpDecay,
    kParamAmpSustain,
    kParamAmpRelease,
    kParamAmpLength,
    kParamPitchAttack,
    kParamPitchDecay,
    kParamPitchSustain,
    kParamPitchRelease,
    kParamPitchLength,
    kParamPitchDepth,
    kNumToneParameters
};

// The octave factor a parameter value selects: 1/4, 1/2, 1, 2 or 4.
float octaveFactorFor(float value);

class ToneVoice {
public:
    // An idle voice with every numeric field 0; the table outlives the voice.
    ToneVoice(float sampleRate, const float* shapeTable);

    void start(int note, float velocity);
    void release();
    void bend(float bend);
    void setParameter(int index, float value);
    void applySampleRate(float sampleRate);

    // [audio-thread] The next output sample: amplitude x velocity x u. This is
    // the per-sample definition the engine's run renderer reproduces.
    inline float render();

    // [audio-thread] The pieces of render for a renderer that holds the
    // oscillator elsewhere for a stretch of samples (see voice_runs.h).
    // What render does before the oscillator on a sample whose countdown
    // runs out: the envelope step (which leaves u and w alone; answers
    // whether the voice is still active), then boundIfMoved.
    bool stepEnvelopes() {
        step();
        return active;
    }
    // Whether a step leaves the frequency alone: the pitch envelope is off.
    bool stepsKeepFrequency() const {
        const double d = pitchDepth;
        return !(d > 0.0);
    }
    // The step of a voice whose pitch envelope is off: what stepEnvelopes
    // does then, the amplitude envelope's step alone.
    bool stepAmplitude() {
        if (amplitude().step(shapeTable, released)) active = false;
        return active;
    }
    // The amplitude envelope's running state after steps taken elsewhere
    // (by a kernel, while the pitch envelope is off); ended: its release ended.
    void adoptAmplitudeSteps(int32_t stage, float position, float value, bool ended) {
        amplitudeState.stage = stage;
        amplitudeState.position = position;
        amplitudeState.value = value;
        if (ended) active = false;
    }
    const float* getShapeTable() const { return shapeTable; }
    // Whether the frequency moved since the level was last bounded.
    bool frequencyMoved() const { return appliedFrequency != currentFrequency; }
    // What render does before the oscillator on every sample: the level bound
    // after a frequency change.
    void boundIfMoved() {
        if (frequencyMoved()) boundLevel();
    }
    // [audio-thread] Whether the oscillator can be rendered without its swing
    // bound for the next run of samples, whatever steps and parameter changes
    // come in it: neither its present state nor any frequency the voice can
    // reach (up to four times the note's) swings past half of
    // kMaxOscillatorSwing, so the bound cannot act. The engine renders the
    // other voices sample by sample.
    bool swingStaysNarrow() const;
    // [audio-thread] The same for a run in which its frequency stays where
    // it is (its pitch envelope off, no bend until the run ends): its present
    // state, at its present coefficient, swings within nine tenths of
    // kMaxOscillatorSwing.
    bool swingStaysNarrowAtItsFrequency() const;
    // True when a step now would change nothing but the countdown: both
    // envelopes stand still at their value and the frequency would stay.
    bool stepChangesNothing() const;
    // The countdown after this many renders, as render would leave it.
    void advanceStepCountdown(int renders);
    // The factor render applies to u: amplitude value x velocity, exact in double.
    double outputGain() const {
        return static_cast<double>(amplitudeState.value) * static_cast<double>(velocity);
    }

    // Read-only views, for the engine and for tests.
    bool isActive() const { return active; }
    int32_t getStepCountdown() const { return stepCountdown; }
    float getNoteFrequency() const { return noteFrequency; }
    float getCurrentFrequency() const { return currentFrequency; }
    float getAppliedFrequency() const { return appliedFrequency; }
    float getVelocity() const { return velocity; }
    int32_t getNote() const { return note; }
    float getSampleRate() const { return sampleRate; }
    bool isReleased() const { return released; }
    float getOctaveFactor() const { return octaveFactor; }
    float getPitchDepth() const { return pitchDepth; }
    float getCoefficient() const { return coefficient; }
    float getU() const { return u; }
    float getW() const { return w; }
    const EnvelopeSettings& getAmplitudeSettings() const { return amplitudeSettings; }
    const EnvelopeSettings& getPitchSettings() const { return pitchSettings; }
    const EnvelopeRaw& getAmplitudeRaw() const { return amplitudeRaw; }
    const EnvelopeRaw& getPitchRaw() const { return pitchRaw; }
    const EnvelopeState& getAmplitudeState() const { return amplitudeState; }
    const EnvelopeState& getPitchState() const { return pitchState; }

    // For tests: puts the oscillator into a given state.
    void setOscillatorState(float newU, float newW) {
        u = newU;
        w = newW;
    }

private:
    Envelope amplitude() {
        return Envelope(amplitudeSettings, amplitudeRaw, amplitudeState, kAmplitudeDecayStart);
    }
    Envelope pitch() { return Envelope(pitchSettings, pitchRaw, pitchState, kPitchDecayStart); }

    // Both envelopes' step and, while the pitch envelope is on, the new frequency.
    void step();
    // The frequency the pitch envelope's step sets, before the floor.
    double pitchedFrequency() const;
    // Sets the current frequency (raised to the floor) and its coefficient.
    void setFrequency(double frequency);
    // coefficient = 2 sin(pi x current frequency / sample rate); the sine is
    // skipped when neither input changed since it was last taken.
    void updateCoefficient();
    // Brings |u| + |w| down to 1 after a frequency change.
    void boundLevel();
    // Scales u and w, keeping their phase, so that neither exceeds
    // kMaxOscillatorSwing.
    void holdSwing();
    // Whether the present state, at the present coefficient, swings within
    // `swing`.
    bool swingsWithin(double swing) const;

    bool active = false;
    int32_t stepCountdown = 0;
    float noteFrequency = 0.0f;
    float currentFrequency = 0.0f;
    float appliedFrequency = 0.0f;
    float velocity = 0.0f;
    int32_t note = 0;
    RelaxedFloat sampleRate;
    const float* shapeTable;
    bool released = false;
    RelaxedFloat octaveFactor;
    EnvelopeSettings amplitudeSettings;
    EnvelopeSettings pitchSettings;
    RelaxedFloat pitchDepth;
    EnvelopeRaw amplitudeRaw;
    EnvelopeRaw pitchRaw;
    float coefficient = 0.0f;
    float u = 0.0f;
    float w = 0.0f;
    EnvelopeState amplitudeState;
    EnvelopeState pitchState;
    // The frequency and rate the coefficient was computed from; rate 0: none yet.
    float coefficientFrequency = 0.0f;
    float coefficientRate = 0.0f;
};

inline float ToneVoice::render() {
    if (--stepCountdown < 0) {
        stepCountdown = kSamplesPerStep - 1;
        step();
    }
    boundIfMoved();
    const double c = coefficient;
    u = static_cast<float>(u - c * w);
    w = static_cast<float>(w + c * u);
    if (std::fabs(u) > kMaxOscillatorSwing || std::fabs(w) > kMaxOscillatorSwing) holdSwing();
    return static_cast<float>(static_cast<double>(amplitudeState.value) * velocity * u);
}
