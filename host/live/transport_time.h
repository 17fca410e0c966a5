// The song position a live host tells its plug-ins (audioMasterGetTime), made
// from the sound server's transport: where it stands, whether it rolls and,
// when a timebase master gives them, bars, beats and tempo.
#pragma once

#include <cstdint>

#include "vst_abi.h"

namespace tbhost {

struct TransportState {
    bool rolling = false;
    std::int64_t frame = 0;  // transport position in frames
    double sampleRate = 48000.0;
    // Bar, beat and tick, set by a timebase master; without one the song is
    // taken as 4/4 at kDefaultTempo from frame 0.
    bool hasBarBeat = false;
    std::int32_t bar = 1;   // from 1
    std::int32_t beat = 1;  // from 1
    std::int32_t tick = 0;
    double ticksPerBeat = 1920.0;
    double beatsPerBar = 4.0;
    double beatType = 4.0;
    double beatsPerMinute = 120.0;
};

constexpr double kDefaultTempo = 120.0;

// [any-thread] The time info for state; allocates nothing. The fields come
// from whichever client is timebase master and are checked: a position out
// of its bounds (a bar before the first, a tick beyond its beat, a tempo or
// metre of 0, NaN or 3e38) is ignored, as when there is no master.
VstTimeInfo timeInfoFor(const TransportState& state);

}  // namespace tbhost
