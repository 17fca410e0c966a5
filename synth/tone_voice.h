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
#include "shape_table.h"

constexpr float kMinVoiceSampleRate = 11025.0f;  // below this a starting voice takes the default
constexpr float kDefaultSampleRate = 44100.0f;
constexpr double kMinFrequency = 50.0;  // Hz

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

    // The next output sample: amplitude x velocity x u.
    inline float render();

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
    // Sets the current frequency (raised to the floor) and its coefficient.
    void setFrequency(double frequency);
    // coefficient = 2 sin(pi x current frequency / sample rate).
    void updateCoefficient();
    // Brings |u| + |w| down to 1 after a frequency change.
    void boundLevel();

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
};

inline float ToneVoice::render() {
    if (--stepCountdown < 0) {
        stepCountdown = kSamplesPerStep - 1;
        step();
    }
    if (appliedFrequency != currentFrequency) boundLevel();
    const double c = coefficient;
    u = static_cast<float>(u - c * w);
    w = static_cast<float>(w + c * u);
    return static_cast<float>(static_cast<double>(amplitudeState.value) * velocity * u);
}
