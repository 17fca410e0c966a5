#include "transport_time.h"

#include <cmath>

namespace tbhost {

namespace {

constexpr double kQuartersPerWhole = 4.0;
constexpr double kSecondsPerMinute = 60.0;
constexpr VstInt32 kKnownFields =
    kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;

// What a timebase master may publish and still be believed. Any other client
// can be the master, so its fields are input like any other: a song of more
// bars than this, or a bar of more beats, is a fault of the master.
constexpr double kMaxBar = 10000000.0;
constexpr double kMaxBeatsPerBar = 256.0;
constexpr double kMaxBeatType = 256.0;
constexpr double kMaxTicksPerBeat = 1000000.0;
constexpr double kMaxBeatsPerMinute = 10000.0;

// Whether value lies in (0, high]; false for NaN.
bool positiveUpTo(double value, double high) { return value > 0.0 && value <= high; }

// Whether the master's bar, beat and tick describe a place in a song: all
// within their bounds, the beat within its bar and the tick within its beat.
bool plausibleBarBeat(const TransportState& state) {
    if (!positiveUpTo(state.beatsPerBar, kMaxBeatsPerBar) ||
        !positiveUpTo(state.beatType, kMaxBeatType) ||
        !positiveUpTo(state.ticksPerBeat, kMaxTicksPerBeat) ||
        !positiveUpTo(state.beatsPerMinute, kMaxBeatsPerMinute)) {
        return false;
    }
    const double bar = state.bar;
    const double beat = state.beat;
    const double tick = state.tick;
    return bar >= 1.0 && bar <= kMaxBar && beat >= 1.0 && beat < state.beatsPerBar + 1.0 &&
           tick >= 0.0 && tick < state.ticksPerBeat;
}

}  // namespace

VstTimeInfo timeInfoFor(const TransportState& state) {
    VstTimeInfo info{};
    info.samplePos = static_cast<double>(state.frame);
    info.sampleRate = state.sampleRate;
    info.flags = kKnownFields | (state.rolling ? kVstTransportPlaying : 0);
    if (state.hasBarBeat && plausibleBarBeat(state)) {
        // A beat lasts 4 / beatType quarter notes. In doubles: the fields
        // are checked, and their arithmetic never wraps.
        const double quartersPerBeat = kQuartersPerWhole / state.beatType;
        const double barsBefore = static_cast<double>(state.bar) - 1.0;
        const double beats = barsBefore * state.beatsPerBar +
                             (static_cast<double>(state.beat) - 1.0) +
                             static_cast<double>(state.tick) / state.ticksPerBeat;
        info.ppqPos = beats * quartersPerBeat;
        info.barStartPos = barsBefore * state.beatsPerBar * quartersPerBeat;
        info.tempo = state.beatsPerMinute;
        info.timeSigNumerator = static_cast<VstInt32>(state.beatsPerBar);
        info.timeSigDenominator = static_cast<VstInt32>(state.beatType);
        return info;
    }
    // Without a master, or with one whose position makes no sense: 4/4 at
    // the default tempo from frame 0.
    const double seconds = state.sampleRate > 0.0 ? info.samplePos / state.sampleRate : 0.0;
    info.tempo = kDefaultTempo;
    info.ppqPos = seconds * kDefaultTempo / kSecondsPerMinute;
    info.barStartPos = std::floor(info.ppqPos / kQuartersPerWhole) * kQuartersPerWhole;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    return info;
}

}  // namespace tbhost
