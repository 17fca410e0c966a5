// The song position answered to a plug-in: quarters, tempo, bars and meter.
#include "song_clock.h"

#include <gtest/gtest.h>

namespace tbhost {
namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::int64_t kQuarter = 22050;  // frames a quarter at 120 bpm

// Sets only the ticks in a quarter and leaves the other fields at their defaults.
TimeDivision perQuarter(int ticks) {
    TimeDivision division;
    division.ticksPerQuarter = ticks;
    return division;
}

TEST(SongClock, AnswersPositionTempoAndMeterOfTheFile) {
    // With no tempo changes the map runs at 120 bpm throughout, so quarters and frames stay in a
    // fixed ratio.
    TempoMap tempo(perQuarter(480), {}, kRate);
    // Two bars of 3/4, then 6/8 (three quarters a bar) from quarter 6.
    SongClock clock(tempo, {{0, 3, 4}, {480 * 6, 6, 8}});
    struct Case {
        double quarter;
        double barStart;
        int numerator;
        int denominator;
    };
    // A bar lasts numerator x 4 / denominator quarters, so 6/8 gives 3. Quarter 13 is 7 past the
    // change at 6: two whole bars fit, and the bar starts at 6 + 2 x 3 = 12. Quarters 3, 6 and 9
    // check that a boundary belongs to the bar it opens.
    const Case cases[] = {
        {0.0, 0.0, 3, 4}, {2.5, 0.0, 3, 4}, {3.0, 3.0, 3, 4}, {5.5, 3.0, 3, 4},
        {6.0, 6.0, 6, 8}, {8.5, 6.0, 6, 8}, {9.0, 9.0, 6, 8}, {13.0, 12.0, 6, 8},
    };
    for (const Case& c : cases) {
        // Whole and half quarters fall on whole frames (2.5 gives 55125), so the cast drops
        // nothing and ppqPos can be compared with the quarter itself.
        auto frame = static_cast<std::int64_t>(c.quarter * kQuarter);
        VstTimeInfo info = clock.timeInfoAt(frame, false);
        EXPECT_DOUBLE_EQ(info.samplePos, static_cast<double>(frame));
        EXPECT_DOUBLE_EQ(info.sampleRate, kRate);
        EXPECT_DOUBLE_EQ(info.ppqPos, c.quarter);
        EXPECT_DOUBLE_EQ(info.tempo, 120.0);
        EXPECT_DOUBLE_EQ(info.barStartPos, c.barStart) << "at quarter " << c.quarter;
        EXPECT_EQ(info.timeSigNumerator, c.numerator) << "at quarter " << c.quarter;
        EXPECT_EQ(info.timeSigDenominator, c.denominator) << "at quarter " << c.quarter;
        // Equality, not a bit test: a stray kVstTransportChanged would fail here too.
        EXPECT_EQ(info.flags, kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid |
                                  kVstBarsValid | kVstTimeSigValid);
    }
}

TEST(SongClock, WithoutTimeSignatureBarsAreFourFour) {
    TempoMap tempo(perQuarter(96), {}, kRate);
    SongClock clock(tempo, {});
    // Quarter 5 lies one quarter into the second bar of four, which starts at 4.
    VstTimeInfo info = clock.timeInfoAt(kQuarter * 5, false);
    EXPECT_DOUBLE_EQ(info.barStartPos, 4.0);
    EXPECT_EQ(info.timeSigNumerator, 4);
    EXPECT_EQ(info.timeSigDenominator, 4);
}

TEST(SongClock, AMeterChangeInsideABarStartsANewBar) {
    TempoMap tempo(perQuarter(480), {}, kRate);
    // The first signature comes at tick 960, so the default meter covers the quarters before it.
    SongClock clock(tempo, {{480 * 2, 3, 4}});  // 4/4, then 3/4 from quarter 2
    EXPECT_DOUBLE_EQ(clock.barStartAt(1.5), 0.0);
    EXPECT_DOUBLE_EQ(clock.barStartAt(2.5), 2.0);
    // Bars are counted from the change: 2 + 3 = 5. Counted on in fours from the start, the answer
    // would be 4.
    EXPECT_DOUBLE_EQ(clock.barStartAt(5.0), 5.0);
}

TEST(SongClock, TheFirstBlockMarksTheTransportChange) {
    TempoMap tempo(perQuarter(480), {}, kRate);
    SongClock clock(tempo, {});
    // The flag follows the second argument, not the frame position.
    EXPECT_TRUE(clock.timeInfoAt(0, true).flags & kVstTransportChanged);
    EXPECT_FALSE(clock.timeInfoAt(512, false).flags & kVstTransportChanged);
}

TEST(SongClock, TempoAnswersFollowTheTempoMap) {
    // 120 bpm, 150 bpm from 1 s, 461538 microseconds a quarter from 1.4 s.
    TempoMap tempo(perQuarter(480), {{960, 400000}, {1440, 461538}}, kRate);
    SongClock clock(tempo, {});
    // The answer is bpm x 10000 as an integer. Frame 44099 is the last at the first tempo; tick
    // 960 falls on frame 44100, which already has the new one.
    EXPECT_EQ(clock.tempoAnswerAt(0), 1200000);
    EXPECT_EQ(clock.tempoAnswerAt(44099), 1200000);
    EXPECT_EQ(clock.tempoAnswerAt(44100), 1500000);
    EXPECT_EQ(clock.tempoAnswerAt(61740), 1300001);     // 130.00013 bpm
    VstTimeInfo info = clock.timeInfoAt(52920, false);  // 1.2 s
    // Two quarters fill the first second, and 0.2 s at 0.4 s a quarter adds half of one.
    EXPECT_DOUBLE_EQ(info.ppqPos, 2.5);
    EXPECT_DOUBLE_EQ(info.tempo, 150.0);
}

}  // namespace
}  // namespace tbhost
