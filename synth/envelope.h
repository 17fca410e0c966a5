// The four-stage envelope of a voice: attack, decay, sustain, release.
//
// A stage walks along the shape table, forwards in the attack and backwards in
// decay and release. The envelope is not advanced every sample: a step comes
// every sixth sample and moves five samples' worth along the curve.
//
// A voice keeps the fields of its two envelopes in three groups (settings, raw
// parameter values, running state) so that each group sits where the voice's
// layout wants it; Envelope is a view that binds one envelope's three groups.
//
// Arithmetic is done in double precision and every stored value is rounded to
// float when it is written.
//
// Threads: the setters (attack, decay, sustain, release, length) may run on any
// thread while the audio thread steps the envelope; every field they write is
// a RelaxedFloat. start, release and step run on the audio thread only.
#pragma once

#include <cstdint>

#include "envelope_constants.h"
#include "relaxed_float.h"

// Times in seconds, the sustain level and the length that scales the times.
struct EnvelopeSettings {
    RelaxedFloat attackTime;
    RelaxedFloat decayTime;
    RelaxedFloat sustain;
    RelaxedFloat releaseTime;
    RelaxedFloat length;
};

// The time parameters (0..1) as last set, kept so that a change of length or
// sample rate can recompute the times.
struct EnvelopeRaw {
    RelaxedFloat attack;
    RelaxedFloat decay;
    RelaxedFloat release;
};

// The running envelope. Rates are table positions per sample.
struct EnvelopeState {
    int32_t stage = kStageAttack;
    float value = 0.0f;
    float position = 0.0f;
    RelaxedFloat attackRate;
    RelaxedFloat decayRate;
    RelaxedFloat releaseRate;
    float releaseStart = 0.0f;
};

class Envelope {
public:
    Envelope(EnvelopeSettings& settings, EnvelopeRaw& raw, EnvelopeState& state, float decayStart)
        : settings(settings), raw(raw), state(state), decayStart(decayStart) {}

    // Parameter setters; sampleRate is the voice's.
    void setAttack(float v, float sampleRate);
    void setDecay(float v, float sampleRate);
    void setRelease(float v, float sampleRate);
    // Held to 0..1; NaN leaves the level as it was.
    void setSustain(float v);
    void setLength(float v, float sampleRate);

    // Recomputes every time and rate for a new sample rate.
    void applySampleRate(float sampleRate);

    // At note start: attack from position 0; value and release start are kept.
    void start();

    // At note-off: the release descends from the current value.
    void release();

    // One step. While released, attack and decay stand still. Returns true when
    // the release has just ended.
    bool step(const float* shapeTable, bool released);

private:
    EnvelopeSettings& settings;
    EnvelopeRaw& raw;
    EnvelopeState& state;
    const float decayStart;
};

// Position p rounded to the nearest integer, ties to even.
inline int nearestTableIndex(float p) {
    // Positions lie within the table, so an integer conversion gives the floor
    // without a library call.
    int index = static_cast<int>(p);
    if (static_cast<float>(index) > p) --index;
    const float fraction = p - static_cast<float>(index);
    if (fraction > 0.5f || (fraction == 0.5f && (index & 1) != 0)) ++index;
    return index;
}

// The curve's value between entry i and its neighbour, with the signed fraction f.
inline double envelopeCurve(double entry, double neighbour, double f) {
    return (entry + f * (neighbour - entry) + 1.0) / 2.0;
}

// In the header so that a voice's step compiles into one piece with it: it
// runs for every sounding voice every sixth sample.
inline bool Envelope::step(const float* table, bool released) {
    // The sustain reads no table; the other stages read it around the position.
    const double p = state.position;
    int i = 0;
    double f = 0.0;
    const bool readsTable =
        state.stage == kStageRelease ||
        (!released && (state.stage == kStageAttack || state.stage == kStageDecay));
    if (readsTable) {
        i = nearestTableIndex(state.position);
        f = p - i;
    }

    switch (state.stage) {
        case kStageAttack:
            if (released) return false;
            state.value = static_cast<float>(envelopeCurve(table[i], table[i + 1], f));
            state.position = static_cast<float>(p + kStepMoveSamples * state.attackRate);
            if (state.position > kAttackEndPosition) {
                state.stage = kStageDecay;
                state.position = decayStart;
            }
            return false;

        case kStageDecay: {
            if (released) return false;
            const double sustain = settings.sustain;
            state.value =
                static_cast<float>(sustain + (1.0 - sustain) * envelopeCurve(table[i], table[i - 1], f));
            state.position = static_cast<float>(p - kStepMoveSamples * state.decayRate);
            if (state.position < kStageEndPosition) {
                state.stage = kStageSustain;
                state.position = kStageTopPosition;
            }
            return false;
        }

        case kStageSustain:
            state.value = settings.sustain;
            return false;

        case kStageRelease: {
            // Below index 0.5 (a release begun early in the attack) the first
            // entry stands in for the missing one below it.
            const double below = i > 0 ? table[i - 1] : table[0];
            state.value = static_cast<float>(state.releaseStart * envelopeCurve(table[i], below, f));
            state.position = static_cast<float>(p - kStepMoveSamples * state.releaseRate);
            if (state.position < kStageEndPosition) {
                state.stage = kStageAttack;
                state.position = 0.0f;
                return true;
            }
            return false;
        }

        default:
            return false;
    }
}
