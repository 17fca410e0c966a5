// The envelope's numbers, apart from its code: the vector kernels, which must
// include no header with inline functions, step envelopes with them too.
#pragma once

#include <cstdint>

constexpr double kMinStageTime = 0.001;          // seconds
constexpr double kMaxLengthSeconds = 5.0;        // a length parameter of 1
constexpr int kSamplesPerStep = 6;               // one envelope step every sixth sample
constexpr double kStepMoveSamples = 5.0;         // how far one step moves, in samples
constexpr float kAttackEndPosition = 2046.0f;    // the attack ends once past this position
constexpr float kAmplitudeDecayStart = 2046.0f;  // position at which the decay begins
constexpr float kPitchDecayStart = 2047.0f;
constexpr float kStageTopPosition = 2047.0f;  // sustain holds here; decay and release start here
constexpr float kStageEndPosition = 1.0f;     // decay and release end once below this

enum EnvelopeStage : int32_t {
    kStageAttack = 0,
    kStageDecay = 1,
    kStageSustain = 2,
    kStageRelease = 3,
};
