/*
 * Converts ticks to sample frames and frames back to musical time. The constructor turns the
 * division and tempo changes into segments, each with one constant tick length. Going forward,
 * unitsAt finds the segment of a tick and counts in checked 64-bit integers, then frameAt rounds
 * the result. Going back, a frame becomes seconds and then units in floating point, and the
 * segment found there gives the quarter or tempo; SMPTE divisions skip that search.
 */
#include "tempo_map.h"

#include <algorithm>

namespace tbhost {

namespace {

constexpr std::uint64_t kMicrosPerSecond = 1000000;
constexpr double kSecondsPerMinute = 60.0;
constexpr int kDropFrameRate = 29;  // 30 drop-frame: 30000 / 1001 frames per second
constexpr std::uint64_t kDropFrameNumerator = 30000;
constexpr std::uint64_t kDropFrameDenominator = 1001;
constexpr double kDefaultBeatsPerMinute =
    kSecondsPerMinute * kMicrosPerSecond / kDefaultMicrosPerQuarter;

// Unsigned arithmetic wraps silently, which would move a late event to an early time, so an
// overflow throws instead.
std::uint64_t checkedMultiply(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) {
        throw MidiFileError("the file's timeline is too long to be timed");
    }
    return product;
}

std::uint64_t checkedAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        throw MidiFileError("the file's timeline is too long to be timed");
    }
    return sum;
}

}  // namespace

TempoMap::TempoMap(const MidiFile& file, std::uint32_t sampleRate)
    : TempoMap(file.division, file.tempoChanges, sampleRate) {}

TempoMap::TempoMap(const TimeDivision& division, const std::vector<TempoChange>& changes,
                   std::uint32_t sampleRate)
    : timeDivision(division), rate(sampleRate) {
    if (rate == 0) {
        throw MidiFileError("a sample rate of 0");
    }
    if (division.smpte) {
        std::uint64_t ticksPerFrame = static_cast<std::uint64_t>(division.ticksPerFrame);
        // Counting 1001 units a tick keeps 30000 / 1001 in whole numbers. With 80 ticks per frame
        // a second is 2,400,000 units, and 2400 ticks (30 frames) make 2,402,400 units, or 1.001
        // seconds.
        if (division.framesPerSecond == kDropFrameRate) {
            unitsInSecond = kDropFrameNumerator * ticksPerFrame;
            segments.push_back({0, 0, kDropFrameDenominator});
        } else {
            unitsInSecond = static_cast<std::uint64_t>(division.framesPerSecond) * ticksPerFrame;
            segments.push_back({0, 0, 1});
        }
        return;
    }
    unitsInSecond = static_cast<std::uint64_t>(division.ticksPerQuarter) * kMicrosPerSecond;
    // Holds until the first tempo change. At 480 ticks per quarter a second is 480,000,000 units
    // and a tick 500,000, so 960 ticks last one second.
    segments.push_back({0, 0, kDefaultMicrosPerQuarter});
    // Changes must come in ascending tick order: the tick subtraction below is unsigned, and the
    // binary searches need sorted segments.
    for (const TempoChange& change : changes) {
        Segment& last = segments.back();
        // A change at tick 0 replaces the default here, and start ticks stay strictly increasing.
        if (change.tick == last.startTick) {
            last.unitsPerTick = change.microsPerQuarter;  // the later change at a tick wins
            continue;
        }
        std::uint64_t start = checkedAdd(
            last.startUnits, checkedMultiply(change.tick - last.startTick, last.unitsPerTick));
        segments.push_back({change.tick, start, change.microsPerQuarter});
    }
}

const TempoMap::Segment& TempoMap::segmentForTick(std::uint64_t tick) const {
    // Finds the first segment starting after the tick; the one before it holds the tick. That one
    // exists because the first segment starts at 0. A tick right on a change gets the new tempo.
    auto after =
        std::upper_bound(segments.begin(), segments.end(), tick,
                         [](std::uint64_t t, const Segment& s) { return t < s.startTick; });
    return *(after - 1);
}

std::uint64_t TempoMap::unitsAt(std::uint64_t tick) const {
    const Segment& segment = segmentForTick(tick);
    return checkedAdd(segment.startUnits,
                      checkedMultiply(tick - segment.startTick, segment.unitsPerTick));
}

std::int64_t TempoMap::frameAt(std::uint64_t tick) const {
    // frame = round(units * rate / unitsPerSecond), split into whole seconds and
    // the rest so that no product overflows.
    std::uint64_t units = unitsAt(tick);
    std::uint64_t seconds = units / unitsInSecond;
    std::uint64_t rest = units % unitsInSecond;
    // Adding half the divisor rounds to nearest. At 480 ticks per quarter, the default tempo and
    // 44100 Hz, tick 1 has a rest of 500,000: (44,100,000,000 + 480,000,000) / 960,000,000 gives
    // 46, from an exact 45.9375.
    std::uint64_t restFrames =
        checkedAdd(checkedMultiply(2 * rest, rate), unitsInSecond) / (2 * unitsInSecond);
    std::uint64_t frame = checkedAdd(checkedMultiply(seconds, rate), restFrames);
    if (frame > static_cast<std::uint64_t>(kMaxFrame)) {
        throw MidiFileError("the file's timeline is too long to be timed");
    }
    return static_cast<std::int64_t>(frame);
}

double TempoMap::secondsAtFrame(std::int64_t frame) const {
    return static_cast<double>(frame) / static_cast<double>(rate);
}

const TempoMap::Segment& TempoMap::segmentForFrame(std::int64_t frame) const {
    double units = secondsAtFrame(frame) * static_cast<double>(unitsInSecond);
    auto after = std::upper_bound(
        segments.begin(), segments.end(), units,
        [](double u, const Segment& s) { return u < static_cast<double>(s.startUnits); });
    // A negative frame lies before every segment and falls back to the first.
    return after == segments.begin() ? segments.front() : *(after - 1);
}

double TempoMap::quarterAtTick(std::uint64_t tick) const {
    if (timeDivision.smpte) {
        double seconds = static_cast<double>(unitsAt(tick)) / static_cast<double>(unitsInSecond);
        return seconds * kDefaultBeatsPerMinute / kSecondsPerMinute;
    }
    return static_cast<double>(tick) / timeDivision.ticksPerQuarter;
}

double TempoMap::quarterAtFrame(std::int64_t frame) const {
    if (timeDivision.smpte) {
        return secondsAtFrame(frame) * kDefaultBeatsPerMinute / kSecondsPerMinute;
    }
    const Segment& segment = segmentForFrame(frame);
    double units = secondsAtFrame(frame) * static_cast<double>(unitsInSecond);
    double ticks =
        static_cast<double>(segment.startTick) + (units - static_cast<double>(segment.startUnits)) /
                                                     static_cast<double>(segment.unitsPerTick);
    // A negative frame extrapolates to negative ticks, which are held at 0.
    return std::max(0.0, ticks / timeDivision.ticksPerQuarter);
}

double TempoMap::tempoAtFrame(std::int64_t frame) const {
    if (timeDivision.smpte) {
        return kDefaultBeatsPerMinute;
    }
    // Outside SMPTE, unitsPerTick is the microseconds per quarter, so 500,000 gives 120.
    return kSecondsPerMinute * kMicrosPerSecond /
           static_cast<double>(segmentForFrame(frame).unitsPerTick);
}

}  // namespace tbhost
