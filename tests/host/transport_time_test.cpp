// The song position told to a plug-in, from the server's transport: worked by
// hand from the definition of bars, beats and ticks.
#include "transport_time.h"

#include <gtest/gtest.h>

namespace tbhost {
namespace {

// With only frame and rate set, the position follows from 120 beats a minute: 24000 frames to a
// quarter at 48000 Hz. Frame 120000 gives 120000 / 24000 = 5 quarters, and the last multiple of
// four at or below that, 4, is where its bar starts.
TEST(TransportTime, WithoutATimebaseMasterItIsFourFourAt120) {
    struct Case {
        std::int64_t frame;
        double ppq;
        double barStart;
    };
    const Case cases[] = {
        {0, 0.0, 0.0},      {24000, 1.0, 0.0},  // half a second: one quarter
        {96000, 4.0, 4.0},                      // two seconds: the second bar starts
        {120000, 5.0, 4.0}, {480000, 20.0, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        TransportState state;
        state.frame = c.frame;
        state.sampleRate = 48000.0;
        const VstTimeInfo info = timeInfoFor(state);
        EXPECT_DOUBLE_EQ(info.samplePos, static_cast<double>(c.frame));
        EXPECT_DOUBLE_EQ(info.sampleRate, 48000.0);
        EXPECT_DOUBLE_EQ(info.ppqPos, c.ppq);
        EXPECT_DOUBLE_EQ(info.barStartPos, c.barStart);
        EXPECT_DOUBLE_EQ(info.tempo, 120.0);
        EXPECT_EQ(info.timeSigNumerator, 4);
        EXPECT_EQ(info.timeSigDenominator, 4);
        // The state was never set rolling, so the playing flag must stay clear even at a frame
        // past 0.
        EXPECT_EQ(info.flags & kVstTransportPlaying, 0);
    }
}

// Bars and beats count from 1, ticks from 0, and a beat lasts 4 / beatType quarters. For bar 2,
// beat 4 in 6/8 the bar starts at 1 * 6 * 0.5 = 3 quarters, and three more beats of 0.5 give 4.5.
// In the last row 480 of 1920 ticks add 0.25 to a bar start of 12.
TEST(TransportTime, BarsBeatsAndTicksOfATimebaseMaster) {
    struct Case {
        std::int32_t bar, beat, tick;
        double beatsPerBar, beatType;
        double ppq, barStart;
    };
    const Case cases[] = {
        {1, 1, 0, 4, 4, 0.0, 0.0}, {1, 3, 960, 4, 4, 2.5, 0.0},  // half a beat past the third beat
        {3, 2, 0, 4, 4, 9.0, 8.0}, {2, 1, 0, 6, 8, 3.0, 3.0},    // a 6/8 bar lasts three quarters
        {2, 4, 0, 6, 8, 4.5, 3.0}, {5, 1, 480, 3, 4, 12.25, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bar) + "." + std::to_string(c.beat) + "." +
                     std::to_string(c.tick));
        // The frame keeps its default in each row, so the differing positions can come only from
        // bar, beat and tick.
        TransportState state;
        state.rolling = true;
        state.hasBarBeat = true;
        state.bar = c.bar;
        state.beat = c.beat;
        state.tick = c.tick;
        state.ticksPerBeat = 1920.0;
        state.beatsPerBar = c.beatsPerBar;
        state.beatType = c.beatType;
        // Differs from the 120 used without a master, so a fallback to that tempo would show.
        state.beatsPerMinute = 97.5;
        const VstTimeInfo info = timeInfoFor(state);
        EXPECT_DOUBLE_EQ(info.ppqPos, c.ppq);
        EXPECT_DOUBLE_EQ(info.barStartPos, c.barStart);
        EXPECT_DOUBLE_EQ(info.tempo, 97.5);
        EXPECT_EQ(info.timeSigNumerator, static_cast<VstInt32>(c.beatsPerBar));
        EXPECT_EQ(info.timeSigDenominator, static_cast<VstInt32>(c.beatType));
        EXPECT_NE(info.flags & kVstTransportPlaying, 0);
        EXPECT_NE(info.flags & kVstPpqPosValid, 0);
        EXPECT_NE(info.flags & kVstBarsValid, 0);
    }
}

}  // namespace
}  // namespace tbhost
