#include "envelope.h"

#include <cmath>

#include "shape_table.h"

namespace {
constexpr double kLengthParameterScale = 0.2;  // 1 / kMaxLengthSeconds, as the length's own factor

// A stage time from its raw value and the length; NaN fails the comparison too.
float stageTime(float raw, float length) {
    double time = static_cast<double>(length) * raw;
    if (!(time >= kMinStageTime)) time = kMinStageTime;
    return static_cast<float>(time);
}

float stageRate(float time, float sampleRate) {
    return static_cast<float>((kShapeTableSize / static_cast<double>(sampleRate)) * (1.0 / time));
}
}  // namespace

void Envelope::setAttack(float v, float sampleRate) {
    raw.attack = v;
    settings.attackTime = stageTime(v, settings.length);
    state.attackRate = stageRate(settings.attackTime, sampleRate);
}

void Envelope::setDecay(float v, float sampleRate) {
    raw.decay = v;
    settings.decayTime = stageTime(v, settings.length);
    state.decayRate = stageRate(settings.decayTime, sampleRate);
}

void Envelope::setRelease(float v, float sampleRate) {
    raw.release = v;
    settings.releaseTime = stageTime(v, settings.length);
    state.releaseRate = stageRate(settings.releaseTime, sampleRate);
}

// The level scales the output and the pitch sweep directly: held to 0..1, and a
// value that is not a number leaves it as it was.
void Envelope::setSustain(float v) {
    if (std::isnan(v)) return;
    settings.sustain = std::signbit(v) ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void Envelope::setLength(float v, float sampleRate) {
    settings.length = static_cast<float>(kMaxLengthSeconds * v);
    settings.attackTime = stageTime(raw.attack, settings.length);
    settings.decayTime = stageTime(raw.decay, settings.length);
    settings.releaseTime = stageTime(raw.release, settings.length);
    state.attackRate = stageRate(settings.attackTime, sampleRate);
    state.decayRate = stageRate(settings.decayTime, sampleRate);
    state.releaseRate = stageRate(settings.releaseTime, sampleRate);
}

void Envelope::applySampleRate(float sampleRate) {
    setLength(static_cast<float>(settings.length * kLengthParameterScale), sampleRate);
    setAttack(raw.attack, sampleRate);
    setDecay(raw.decay, sampleRate);
    setRelease(raw.release, sampleRate);
}

void Envelope::start() {
    state.stage = kStageAttack;
    state.position = 0.0f;
}

void Envelope::release() {
    state.releaseStart = state.value;
    // An attack keeps its position; a sustain already sits at the top.
    if (state.stage == kStageDecay) state.position = kStageTopPosition;
    state.stage = kStageRelease;
}
