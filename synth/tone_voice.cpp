#include "tone_voice.h"

#include "note_frequencies.h"

namespace {
constexpr double kPitchRange = 4.0;  // the pitch envelope's top is four times the note
constexpr int kBendSemitones = 2;
constexpr double kBendCentre = 0.5;
}  // namespace

float octaveFactorFor(float value) {
    if (value < 0.2f) return 0.25f;
    if (value < 0.4f) return 0.5f;
    if (value < 0.6f) return 1.0f;
    if (value < 0.8f) return 2.0f;
    return 4.0f;
}

ToneVoice::ToneVoice(float sampleRate, const float* shapeTable)
    : sampleRate(sampleRate), shapeTable(shapeTable) {}

void ToneVoice::start(int newNote, float newVelocity) {
    active = true;
    velocity = newVelocity;
    note = newNote;
    noteFrequency = static_cast<float>(static_cast<double>(tableFrequency(note)) * octaveFactor);
    currentFrequency = noteFrequency;
    appliedFrequency = noteFrequency;
    amplitude().start();
    pitch().start();
    released = false;
    if (sampleRate < kMinVoiceSampleRate) sampleRate = kDefaultSampleRate;
    u = 1.0f;
    w = 0.0f;
    updateCoefficient();
}

void ToneVoice::release() {
    amplitude().release();
    pitch().release();
    released = true;
}

void ToneVoice::bend(float b) {
    const double f0 = noteFrequency;
    const double k = octaveFactor;
    double f = f0;
    if (b > kBendCentre) {
        f = f0 + (tableFrequency(note + kBendSemitones) * k - f0) * 2.0 * (b - kBendCentre);
    } else if (b < kBendCentre) {
        f = f0 - (f0 - tableFrequency(note - kBendSemitones) * k) * 2.0 * (kBendCentre - b);
    }
    setFrequency(f);
}

void ToneVoice::setParameter(int index, float value) {
    const float rate = sampleRate;
    switch (index) {
        case kParamOctave:
            octaveFactor = octaveFactorFor(value);
            break;
        case kParamAmpAttack:
            amplitude().setAttack(value, rate);
            break;
        case kParamAmpDecay:
            amplitude().setDecay(value, rate);
            break;
        case kParamAmpSustain:
            amplitude().setSustain(value);
            break;
        case kParamAmpRelease:
            amplitude().setRelease(value, rate);
            break;
        case kParamAmpLength:
            amplitude().setLength(value, rate);
            break;
        case kParamPitchAttack:
            pitch().setAttack(value, rate);
            break;
        case kParamPitchDecay:
            pitch().setDecay(value, rate);
            break;
        case kParamPitchSustain:
            pitch().setSustain(value);
            break;
        case kParamPitchRelease:
            pitch().setRelease(value, rate);
            break;
        case kParamPitchLength:
            pitch().setLength(value, rate);
            break;
        case kParamPitchDepth:
            // Held to 0..1 (NaN changes nothing): a larger depth drives the
            // frequency, and with it the oscillator, out of range.
            if (!std::isnan(value)) {
                pitchDepth = std::signbit(value) ? 0.0f : (value > 1.0f ? 1.0f : value);
            }
            break;
        default:
            break;
    }
}

void ToneVoice::applySampleRate(float newRate) {
    sampleRate = newRate;
    amplitude().applySampleRate(newRate);
    pitch().applySampleRate(newRate);
}

void ToneVoice::step() {
    if (amplitude().step(shapeTable, released)) active = false;
    const double d = pitchDepth;
    if (d > 0.0) {
        pitch().step(shapeTable, released);
        const double f0 = noteFrequency;
        const double e = pitchState.value;
        setFrequency(f0 * kPitchRange * e * d + f0 * (1.0 - d));
    }
}

void ToneVoice::setFrequency(double f) {
    if (f < kMinFrequency) f = kMinFrequency;
    currentFrequency = static_cast<float>(f);
    updateCoefficient();
}

void ToneVoice::updateCoefficient() {
    coefficient = static_cast<float>(2.0 * std::sin(kPi * currentFrequency / sampleRate));
}

void ToneVoice::boundLevel() {
    appliedFrequency = currentFrequency;
    const double m = std::fabs(static_cast<double>(u)) + std::fabs(static_cast<double>(w));
    if (m > 1.0) {
        u = static_cast<float>(u / m);
        w = static_cast<float>(w / m);
    }
}
