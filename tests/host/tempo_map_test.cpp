// Ticks to sample frames: exact time, one rounding per event, no drift.
#include "tempo_map.h"

#include <gtest/gtest.h>

#include "timed_sequence.h"

namespace tbhost {
namespace {

constexpr std::uint32_t kRate = 44100;

TimeDivision perQuarter(int ticks) {
    TimeDivision division;
    division.ticksPerQuarter = ticks;
    return division;
}

TimeDivision smpte(int framesPerSecond, int ticksPerFrame) {
    TimeDivision division;
    division.smpte = true;
    division.framesPerSecond = framesPerSecond;
    division.ticksPerFrame = ticksPerFrame;
    return division;
}

// 120 bpm to tick 960 (1.0 s), 150 bpm to tick 1440 (0.4 s more), then
// 461538 microseconds per quarter (about 130 bpm), whose ticks fall between frames.
class ChangingTempo : public testing::Test {
protected:
    TempoMap map{perQuarter(480), {{960, 400000}, {1440, 461538}}, kRate};
};

TEST_F(ChangingTempo, FramesFollowEachSegment) {
    struct Case {
        std::uint64_t tick;
        std::int64_t frame;
    };
    const Case cases[] = {
        {0, 0},
        {480, 22050},   // 0.5 s
        {960, 44100},   // 1.0 s
        {1200, 52920},  // 1.0 s + 240 x 400000 / 480e6 s = 1.2 s
        {1440, 61740},  // 1.4 s
        // 1.4 s + 461538 / 480e6 s: 61740 + 42.4038 frames
        {1441, 61782},
        // 1.4 s + 100 quarters x 0.461538 s = 47.5538 s: 2097122.58 frames.
        // Rounding each quarter to 20354 frames would have given 2097140.
        {1440 + 480 * 100, 2097123},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map.frameAt(c.tick), c.frame) << "tick " << c.tick;
    }
}

TEST_F(ChangingTempo, MusicalTimeFollowsFramesBack) {
    EXPECT_DOUBLE_EQ(map.quarterAtFrame(22050), 1.0);
    EXPECT_DOUBLE_EQ(map.quarterAtFrame(52920), 2.5);
    EXPECT_DOUBLE_EQ(map.quarterAtFrame(61740), 3.0);
    EXPECT_DOUBLE_EQ(map.tempoAtFrame(0), 120.0);
    EXPECT_DOUBLE_EQ(map.tempoAtFrame(44099), 120.0);
    EXPECT_DOUBLE_EQ(map.tempoAtFrame(44100), 150.0);
    EXPECT_DOUBLE_EQ(map.tempoAtFrame(61740), 60e6 / 461538);
    EXPECT_DOUBLE_EQ(map.quarterAtTick(1200), 2.5);
}

TEST(TempoMapRounding, HalfwayTimesGoToTheLaterFrame) {
    // 8000 Hz: a frame lasts 125 us; 2 ticks a quarter of 125 us: 62.5 us a tick.
    TempoMap map(perQuarter(2), {{0, 125}}, 8000);
    EXPECT_EQ(map.frameAt(1), 1);  // 0.5 frame
    EXPECT_EQ(map.frameAt(2), 1);
    EXPECT_EQ(map.frameAt(3), 2);  // 1.5 frames
    EXPECT_EQ(map.frameAt(5), 3);  // 2.5 frames
}

TEST(TempoMapRounding, ManyChangesAddUpExactly) {
    // 2000 changes between two tempi that fall between frames; each position
    // is checked against the exact sum of tick lengths, computed here in 128 bits.
    std::vector<TempoChange> changes;
    for (std::uint64_t i = 1; i <= 2000; ++i) {
        changes.push_back({i * 77, i % 2 == 0 ? 461538u : 333333u});
    }
    const std::uint64_t division = 96;
    const std::uint32_t rate = 48000;
    TempoMap map(perQuarter(static_cast<int>(division)), changes, rate);
    unsigned __int128 micros = 0;  // times the division
    std::uint64_t tempo = kDefaultMicrosPerQuarter;
    std::size_t next = 0;
    for (std::uint64_t tick = 0; tick <= 2001 * 77; ++tick) {
        if (next < changes.size() && changes[next].tick == tick) {
            tempo = changes[next++].microsPerQuarter;
        }
        unsigned __int128 denominator = static_cast<unsigned __int128>(division) * 1000000;
        auto expected =
            static_cast<std::int64_t>((2 * micros * rate + denominator) / (2 * denominator));
        ASSERT_EQ(map.frameAt(tick), expected) << "tick " << tick;
        micros += tempo;
    }
}

TEST(TempoMapRounding, ATimelineBeyond64BitsIsRejected) {
    TempoMap map(perQuarter(1), {{0, 0xFFFFFF}}, kRate);
    EXPECT_THROW(map.frameAt(std::uint64_t{1} << 41), MidiFileError);
    EXPECT_THROW(TempoMap(perQuarter(1), {{0, 0xFFFFFF}, {std::uint64_t{1} << 41, 1}}, kRate),
                 MidiFileError);
}

TEST(TempoMapSmpte, TicksAreFixedFractionsOfASecondWhateverTheTempo) {
    TempoMap map(smpte(25, 40), {{0, 250000}, {500, 1000000}}, kRate);  // 1000 ticks/s
    EXPECT_EQ(map.frameAt(1), 44);                                      // 44.1
    EXPECT_EQ(map.frameAt(1000), 44100);
    EXPECT_EQ(map.frameAt(1500), 66150);
    EXPECT_DOUBLE_EQ(map.tempoAtFrame(66150), 120.0);
    EXPECT_DOUBLE_EQ(map.quarterAtFrame(44100), 2.0);  // at the assumed 120 bpm
}

// Hostile SMPTE files: the longest delta times (2^28 - 1 ticks) at the
// coarsest division make ticks whose frames would pass what 64 bits count, or
// come so close that a tail added to them would; all are refused.
TEST(TempoMapSmpte, FramesBeyondTheLimitAreRefusedAtEveryRate) {
    struct Case {
        int framesPerSecond;
        int ticksPerFrame;
        std::uint32_t sampleRate;
        std::uint64_t tick;
    };
    constexpr std::uint64_t kLongestDelta = (1u << 28) - 1;
    const Case cases[] = {
        {24, 1, 384000, kLongestDelta * 2200000},   // 5.9e14 ticks: past 2^63 frames
        {24, 1, 44100, kLongestDelta * 18700000},   // just past 2^63 frames
        {24, 1, 8000, std::uint64_t{1} << 62},      // past 2^64 frames
        {29, 1, 384000, kLongestDelta * 2100000},   // drop frame, above the limit
        {30, 255, 384000, std::uint64_t{1} << 63},  // past 2^64 units per second
        {24, 1, 384000, kLongestDelta * 600000},    // below 2^63, above the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.framesPerSecond) + " fps, tick " + std::to_string(c.tick));
        TempoMap map(smpte(c.framesPerSecond, c.ticksPerFrame), {}, c.sampleRate);
        EXPECT_THROW(map.frameAt(c.tick), MidiFileError);
    }
    TempoMap map(smpte(24, 1), {}, 384000);
    EXPECT_EQ(map.frameAt(24), 384000);  // one second still counts
}

TEST(TempoMapSmpte, DropFrameRunsAt2997FramesPerSecond) {
    TempoMap map(smpte(29, 4), {}, kRate);
    EXPECT_EQ(map.frameAt(120), 44144);  // 30 frames: 1.001 s, 44144.1 frames
}

TEST(TimedMessages, TracksMergeByTickAndKeepTrackOrderAtOneTick) {
    MidiFile file;
    file.division = perQuarter(480);
    file.tempoChanges = {{480, 250000}};  // 240 bpm from the second beat
    MidiTrack first;
    first.messages = {{0, {0x90, 60, 1}, 3}, {960, {0x80, 60, 0}, 3}};
    MidiTrack second;
    second.messages = {{480, {0x91, 62, 1}, 3}, {960, {0x81, 62, 0}, 3}, {960, {0xC1, 5}, 2}};
    file.tracks = {first, second};
    std::vector<TimedMessage> timed = timeMessages(file, TempoMap(file, kRate));
    ASSERT_EQ(timed.size(), 5u);
    const std::int64_t frames[] = {0, 22050, 33075, 33075, 33075};  // 0.5 s, 0.75 s
    const std::uint8_t statuses[] = {0x90, 0x91, 0x80, 0x81, 0xC1};
    for (std::size_t i = 0; i < timed.size(); ++i) {
        EXPECT_EQ(timed[i].frame, frames[i]) << i;
        EXPECT_EQ(timed[i].bytes[0], statuses[i]) << i;
    }
    EXPECT_EQ(timed[4].size, 2);
}

TEST(TimedMessages, AChannelFilterKeepsThatChannelOnlyAndTheListIsExact) {
    MidiFile file;
    file.division = perQuarter(480);
    MidiTrack track;
    track.messages = {{0, {0x90, 60, 1}, 3}, {0, {0x99, 36, 1}, 3}, {480, {0x89, 36, 0}, 3},
                      {960, {0x80, 60, 0}, 3}};
    file.tracks = {track};
    TempoMap map(file, kRate);
    struct Case {
        int channel;
        std::vector<std::uint8_t> statuses;
    };
    const Case cases[] = {{0, {0x90, 0x99, 0x89, 0x80}}, {1, {0x90, 0x80}}, {10, {0x99, 0x89}},
                          {2, {}}};
    for (const Case& c : cases) {
        MessageFilter filter;
        filter.channel = c.channel;
        std::vector<TimedMessage> timed = timeMessages(file, map, filter);
        std::vector<std::uint8_t> statuses;
        for (const TimedMessage& message : timed) {
            statuses.push_back(message.bytes[0]);
        }
        EXPECT_EQ(statuses, c.statuses) << "channel " << c.channel;
        EXPECT_EQ(timed.capacity(), timed.size()) << "channel " << c.channel;
    }
}

TEST(TimedMessages, TheSongEndsAtTheLatestEndOfTrack) {
    MidiFile file;
    file.division = perQuarter(480);
    MidiTrack first;
    first.messages = {{0, {0x90, 60, 1}, 3}};
    first.endTick = 480;
    MidiTrack second;
    second.endTick = 1920;  // no events, a later end: four quarters, 2 s
    file.tracks = {first, second};
    EXPECT_EQ(songEndFrame(file, TempoMap(file, kRate)), 88200);
}

}  // namespace
}  // namespace tbhost
