#include "tone_voice.h"

#include <algorithm>
#include <cstring>

#include "note_frequencies.h"

namespace {
constexpr double kPitchRange = 4.0;  // the pitch envelope's top is four times the note
constexpr int kBendSemitones = 2;
constexpr double kBendCentre = 0.5;
// Half the widest swing, the most a voice left to the kernels may reach:
// margin enough for the float recursion's drift around its orbit.
constexpr double kNarrowSwing = kMaxOscillatorSwing / 2.0;
// The highest frequency, as a fraction of the sample rate, whose level
// 1 / cos(pi f / sr) stays within kNarrowSwing: acos(1 / 4) / pi.
constexpr double kNarrowFrequencyShare = 0.41956937674483;
// The most a voice left to the kernels for one run at its own frequency may
// reach: it is judged again before every run, and the float recursion's drift
// over a run (a few thousand roundings) stays far inside the tenth left over.
constexpr double kRunSwing = kMaxOscillatorSwing * 0.9;

// Compares bits because == calls 0.0 and -0.0 equal and a NaN unequal to itself.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether an envelope's step would leave it as it is: a sustain whose value is
// already the level, or an attack or decay held still by the released flag.
bool standsStill(const EnvelopeState& state, float sustain, bool released) {
    if (state.stage == kStageSustain) return sameBits(state.value, sustain);
    return released && (state.stage == kStageAttack || state.stage == kStageDecay);
}
}  // namespace

float octaveFactorFor(float value) {
    // A bound belongs to the band above it: 0.2f gives 0.5, not 0.25.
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
    // Matching currentFrequency keeps frequencyMoved false, so a new note is not taken for a pitch
    // change.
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
        // Linear in hertz: b = 0.75 lands halfway between the note and the one two semitones up.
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

// The coefficient is left alone here; the next updateCoefficient sees that the rate differs and
// takes the sine again.
void ToneVoice::applySampleRate(float newRate) {
    sampleRate = newRate;
    amplitude().applySampleRate(newRate);
    pitch().applySampleRate(newRate);
}

void ToneVoice::step() {
    if (amplitude().step(shapeTable, released)) active = false;
    const double d = pitchDepth;
    if (d > 0.0) {
        // At depth 0 the pitch envelope stays where it was, and a bent frequency survives the
        // step.
        pitch().step(shapeTable, released);
        setFrequency(pitchedFrequency());
    }
}

double ToneVoice::pitchedFrequency() const {
    const double d = pitchDepth;
    const double f0 = noteFrequency;
    const double e = pitchState.value;
    // Depth blends the plain note with the envelope: f0 = 100, e = 0.5 and d = 0.5 give 100 + 50 =
    // 150 Hz. At e = 0.25 the result is f0 whatever the depth.
    return f0 * kPitchRange * e * d + f0 * (1.0 - d);
}

bool ToneVoice::stepChangesNothing() const {
    if (frequencyMoved()) return false;
    if (!standsStill(amplitudeState, amplitudeSettings.sustain, released)) return false;
    const double d = pitchDepth;
    if (!(d > 0.0)) return true;
    if (!standsStill(pitchState, pitchSettings.sustain, released)) return false;
    double f = pitchedFrequency();
    // The same floor as in setFrequency; without it a voice resting at 50 Hz would not compare
    // equal.
    if (f < kMinFrequency) f = kMinFrequency;
    return sameBits(static_cast<float>(f), currentFrequency) &&
           sameBits(currentFrequency, coefficientFrequency) &&
           sameBits(sampleRate, coefficientRate);
}

void ToneVoice::advanceStepCountdown(int renders) {
    // Each render decrements; running out restarts the count at kSamplesPerStep - 1.
    if (renders <= stepCountdown) {
        stepCountdown -= renders;
    } else {
        // With 2 left, the third render restarts the count: 3 - 1 - 2 = 0, so kSamplesPerStep - 1
        // remains. The modulo drops whole periods.
        stepCountdown = kSamplesPerStep - 1 - (renders - 1 - stepCountdown) % kSamplesPerStep;
    }
}

void ToneVoice::setFrequency(double f) {
    if (f < kMinFrequency) f = kMinFrequency;
    currentFrequency = static_cast<float>(f);
    updateCoefficient();
}

void ToneVoice::updateCoefficient() {
    const float rate = sampleRate;
    if (sameBits(currentFrequency, coefficientFrequency) && sameBits(rate, coefficientRate)) {
        return;
    }
    coefficient = static_cast<float>(2.0 * std::sin(kPi * currentFrequency / rate));
    coefficientFrequency = currentFrequency;
    coefficientRate = rate;
}

void ToneVoice::boundLevel() {
    appliedFrequency = currentFrequency;
    // A new coefficient alters the swing that the current u and w lead to, so the sum of their
    // magnitudes is capped: 0.9 and 0.6 give m = 1.5 and become 0.6 and 0.4. Sharing one divisor
    // keeps their ratio.
    const double m = std::fabs(static_cast<double>(u)) + std::fabs(static_cast<double>(w));
    if (m > 1.0) {
        u = static_cast<float>(u / m);
        w = static_cast<float>(w / m);
    }
}

void ToneVoice::holdSwing() {
    const double widest = std::max(std::fabs(static_cast<double>(u)), std::fabs(static_cast<double>(w)));
    const double scale = kMaxOscillatorSwing / widest;
    u = static_cast<float>(u * scale);
    w = static_cast<float>(w * scale);
}

bool ToneVoice::swingStaysNarrow() const {
    // A coefficient from another rate moves when the next step takes the
    // voice's rate, without the level bound of a frequency change.
    if (!sameBits(coefficientRate, sampleRate)) return false;
    // Frequencies the steps can reach: from the floor up to four times the
    // note's (pitch depth 1 at the envelope's top), or the bent one. Up to
    // kNarrowFrequencyShare of the rate, a state brought to |u| + |w| <= 1
    // swings within kNarrowSwing.
    const double highest = std::max({kPitchRange * static_cast<double>(noteFrequency),
                                     static_cast<double>(currentFrequency), kMinFrequency});
    if (!(highest <= kNarrowFrequencyShare * static_cast<double>(sampleRate))) return false;
    return swingsWithin(kNarrowSwing);
}

bool ToneVoice::swingStaysNarrowAtItsFrequency() const { return swingsWithin(kRunSwing); }

bool ToneVoice::swingsWithin(double swing) const {
    // The present state swings up to sqrt(q / (1 - c^2 / 4)).
    const double c = coefficient;
    const double uu = u;
    const double ww = w;
    const double q = uu * uu + ww * ww - c * uu * ww;
    return q <= swing * swing * (1.0 - c * c / 4.0);
}
