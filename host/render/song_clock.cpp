/*
 * Turns a frame into the musical position reported to a plug-in. The constructor reduces the time
 * signatures to a list of meters with rising starts; queries then take quarter and tempo from the
 * tempo map and find the bar through that list. The map is held by reference, so it must outlive
 * the clock.
 */
#include "song_clock.h"

#include <algorithm>
#include <cmath>

namespace tbhost {

namespace {

constexpr double kTempoAnswerScale = 10000.0;
constexpr double kQuartersPerWhole = 4.0;
// Positions computed in doubles may land a hair before a bar line that they
// stand on exactly; this much is still taken as on it.
constexpr double kBarLineTolerance = 1e-9;

}  // namespace

SongClock::SongClock(const TempoMap& tempoMap, const std::vector<TimeSignatureChange>& signatures)
    : tempo(tempoMap) {
    meters.push_back({0.0, 4, 4, 4.0});
    for (const TimeSignatureChange& change : signatures) {
        double start = tempo.quarterAtTick(change.tick);
        // Bar length in quarter notes: 6/8 gives 6 * 4 / 8 = 3.
        double barQuarters = change.numerator * kQuartersPerWhole / change.denominator;
        // A change at or before the last start replaces that meter, so starts strictly rise, as
        // the binary search in meterAt needs, and the last of several at one tick wins.
        if (start <= meters.back().startQuarter) {
            meters.back() = {meters.back().startQuarter, change.numerator, change.denominator,
                             barQuarters};
        } else {
            meters.push_back({start, change.numerator, change.denominator, barQuarters});
        }
    }
}

const SongClock::Meter& SongClock::meterAt(double quarter) const {
    auto after = std::upper_bound(meters.begin(), meters.end(), quarter + kBarLineTolerance,
                                  [](double q, const Meter& m) { return q < m.startQuarter; });
    return after == meters.begin() ? meters.front() : *(after - 1);
}

double SongClock::barStartAt(double quarter) const {
    // A new time signature starts a new bar, wherever it falls.
    const Meter& meter = meterAt(quarter);
    // With 3/4 from quarter 8, quarter 12.5 is 1.5 bars in, floored to 1, so its bar starts at 11.
    double bars =
        std::floor((quarter - meter.startQuarter) / meter.barQuarters + kBarLineTolerance);
    return meter.startQuarter + std::max(0.0, bars) * meter.barQuarters;
}

VstTimeInfo SongClock::timeInfoAt(std::int64_t frame, bool transportChanged) const {
    VstTimeInfo info{};
    info.samplePos = static_cast<double>(frame);
    info.sampleRate = static_cast<double>(tempo.sampleRate());
    info.ppqPos = tempo.quarterAtFrame(frame);
    info.tempo = tempo.tempoAtFrame(frame);
    info.barStartPos = barStartAt(info.ppqPos);
    const Meter& meter = meterAt(info.ppqPos);
    info.timeSigNumerator = meter.numerator;
    info.timeSigDenominator = meter.denominator;
    info.flags = kPlayingTimeInfoFlags | (transportChanged ? kVstTransportChanged : 0);
    return info;
}

VstIntPtr SongClock::tempoAnswerAt(std::int64_t frame) const {
    return static_cast<VstIntPtr>(std::lround(tempo.tempoAtFrame(frame) * kTempoAnswerScale));
}

}  // namespace tbhost
