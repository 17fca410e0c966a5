// The song position a host reports to a plug-in while a MIDI file plays: the
// VstTimeInfo answered to audioMasterGetTime and the tempo answered to
// audioMasterTempoAt, both read from the file's tempo map and time signatures
// (4/4 until the first one, as the file format says).
//
// Built once, then read-only: callable from the audio thread.
#pragma once

#include <cstdint>
#include <vector>

#include "midi_file.h"
#include "tempo_map.h"
#include "vst_abi.h"

namespace tbhost {

// Flags of every answer while the song plays.
constexpr VstInt32 kPlayingTimeInfoFlags =
    kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;

class SongClock {
public:
    SongClock(const TempoMap& tempoMap, const std::vector<TimeSignatureChange>& signatures);

    // The answer for a block starting at frame. transportChanged marks the
    // first block of the song.
    VstTimeInfo timeInfoAt(std::int64_t frame, bool transportChanged) const;

    // Beats per minute times 10000 at a frame.
    VstIntPtr tempoAnswerAt(std::int64_t frame) const;

    // The quarter-note position of the start of the bar holding a position.
    double barStartAt(double quarter) const;

private:
    struct Meter {
        double startQuarter;
        int numerator;
        int denominator;
        double barQuarters;
    };

    const Meter& meterAt(double quarter) const;

    const TempoMap& tempo;
    std::vector<Meter> meters;  // by start; the first starts at quarter 0
};

}  // namespace tbhost
