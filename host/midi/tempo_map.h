// The timeline of a MIDI file at one sample rate: ticks to sample frames, and
// frames back to musical time (quarter notes, tempo).
//
// Time is kept exactly as an integer count of "units", of which unitsPerSecond
// make one second. With ticks per quarter note a unit is a microsecond times
// the division, so a tick at tempo T (microseconds per quarter) lasts T units
// and tempo changes accumulate without any rounding. With SMPTE division a tick
// lasts 1 unit (1001 at 29.97 fps). A frame position is rounded once, from the
// exact time of its tick: to the nearest frame, halves to the later frame. Long
// files therefore never drift.
//
// With SMPTE division the tempo events do not move time (as the file format
// says); the musical position then assumes the default 120 beats per minute.
//
// Built once, then read-only: safe to read from any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "midi_file.h"

namespace tbhost {

constexpr std::uint32_t kDefaultMicrosPerQuarter = 500000;  // 120 beats per minute

// The last frame a tick may fall on: a quarter of what 64 bits hold, so that a
// frame plus a tail or a block never overflows (at 384 kHz, 190 000 years).
constexpr std::int64_t kMaxFrame = INT64_MAX / 4;

class TempoMap {
public:
    // Throws MidiFileError when sampleRate is 0.
    TempoMap(const TimeDivision& division, const std::vector<TempoChange>& changes,
             std::uint32_t sampleRate);
    TempoMap(const MidiFile& file, std::uint32_t sampleRate);

    std::uint32_t sampleRate() const { return rate; }

    // The exact time of a tick in units. Throws MidiFileError when it does not
    // fit 64 bits (a file thousands of years long).
    std::uint64_t unitsAt(std::uint64_t tick) const;
    std::uint64_t unitsPerSecond() const { return unitsInSecond; }

    // The frame of a tick: its exact time rounded once to the nearest frame.
    // Throws MidiFileError past kMaxFrame, so that sums of frames stay exact.
    std::int64_t frameAt(std::uint64_t tick) const;

    // Quarter notes from the start at a tick and at a frame (fractional).
    double quarterAtTick(std::uint64_t tick) const;
    double quarterAtFrame(std::int64_t frame) const;

    // Beats per minute in force at a frame.
    double tempoAtFrame(std::int64_t frame) const;

private:
    struct Segment {
        std::uint64_t startTick;
        std::uint64_t startUnits;
        std::uint64_t unitsPerTick;
    };

    const Segment& segmentForTick(std::uint64_t tick) const;
    const Segment& segmentForFrame(std::int64_t frame) const;
    double secondsAtFrame(std::int64_t frame) const;

    TimeDivision timeDivision;
    std::uint32_t rate;
    std::uint64_t unitsInSecond = 0;
    std::vector<Segment> segments;  // by start tick; the first starts at tick 0
};

}  // namespace tbhost
