/*
 * Turns a transport snapshot into the time info a plug-in reads, by one of two routes: from bar,
 * beat and tick when these are present and usable, otherwise from the frame count alone. Both
 * routes fill every field that kKnownFields declares valid, and nothing is kept between calls.
 */
#include "transport_time.h"

#include <cmath>

namespace tbhost {

namespace {

constexpr double kQuartersPerWhole = 4.0;
constexpr double kSecondsPerMinute = 60.0;
constexpr VstInt32 kKnownFields =
    kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;

}  // namespace

VstTimeInfo timeInfoFor(const TransportState& state) {
    VstTimeInfo info{};
    info.samplePos = static_cast<double>(state.frame);
    info.sampleRate = state.sampleRate;
    info.flags = kKnownFields | (state.rolling ? kVstTransportPlaying : 0);
    if (state.hasBarBeat && state.beatsPerBar > 0.0 && state.beatType > 0.0 &&
        state.ticksPerBeat > 0.0 && state.beatsPerMinute > 0.0) {
        // A beat lasts 4 / beatType quarter notes.
        const double quartersPerBeat = kQuartersPerWhole / state.beatType;
        // Bars and beats count from 1, ticks from 0. Bar 3, beat 2, tick 960 of 1920 in 6/8 is
        // 13.5 beats of half a quarter: ppqPos 6.75, barStartPos 6.
        const double barsBefore = static_cast<double>(state.bar - 1);
        const double beats = barsBefore * state.beatsPerBar + (state.beat - 1) +
                             static_cast<double>(state.tick) / state.ticksPerBeat;
        info.ppqPos = beats * quartersPerBeat;
        info.barStartPos = barsBefore * state.beatsPerBar * quartersPerBeat;
        info.tempo = state.beatsPerMinute;
        info.timeSigNumerator = static_cast<VstInt32>(state.beatsPerBar);
        info.timeSigDenominator = static_cast<VstInt32>(state.beatType);
        return info;
    }
    // Frame 240000 at 48000 Hz is 5 s, so ppqPos is 10 and barStartPos 8.
    const double seconds = state.sampleRate > 0.0 ? info.samplePos / state.sampleRate : 0.0;
    info.tempo = kDefaultTempo;
    info.ppqPos = seconds * kDefaultTempo / kSecondsPerMinute;
    info.barStartPos = std::floor(info.ppqPos / kQuartersPerWhole) * kQuartersPerWhole;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    return info;
}

}  // namespace tbhost
