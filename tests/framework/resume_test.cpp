// What the framework takes from the host when it is switched on, and the
// bar-start test offered to concrete plug-ins.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

#include "generic_effect.h"
#include "hosted_effect.h"

namespace tbtest {
namespace {

// Exposes what resume stores and what isBarStart answers.
class ProbeEffect : public GenericEffect {
public:
    explicit ProbeEffect(audioMasterCallback host) : GenericEffect(host, 2, 3) {}
    float tempo() const { return hostTempo; }
    float rate() const { return hostSampleRate; }
};

// One answer of the host to audioMasterTempoAt and the tempo expected after resume. The answer
// counts ten-thousandths of a beat per minute, so 1405000 becomes 140.5.
struct TempoCase {
    VstIntPtr answer;
    float tempo;
};

// GoogleTest prints a failing parameter through this operator; without it the case would show as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const TempoCase& c) {
    return os << "tempoAt " << c.answer;
}

class ResumeTempo : public ::testing::TestWithParam<TempoCase> {};

TEST_P(ResumeTempo, TakesTheHostsTempo) {
    HostedEffect<ProbeEffect> hosted;
    // The answer must be in place before effMainsChanged is sent, since that is when the effect
    // takes the tempo.
    hosted.host->settings().tempoAt = GetParam().answer;
    ProbeEffect& effect = hosted.effect;
    EXPECT_FLOAT_EQ(effect.tempo(), 125.0f) << "before the first resume";
    effect.getAeffect()->dispatcher(effect.getAeffect(), effMainsChanged, 0, 1, nullptr, 0.0f);
    EXPECT_FLOAT_EQ(effect.tempo(), GetParam().tempo);
}

// 125 is the value before resume as well as the result for 0 and -50. The answer 1 is the smallest
// positive one and is taken as 0.0001, so the only lower limit is zero.
INSTANTIATE_TEST_SUITE_P(Answers, ResumeTempo,
                         ::testing::Values(TempoCase{0, 125.0f}, TempoCase{1200000, 120.0f},
                                           TempoCase{-50, 125.0f}, TempoCase{1, 0.0001f},
                                           TempoCase{1405000, 140.5f}));

struct RateCase {
    float hostRate;
    float stored;
};

std::ostream& operator<<(std::ostream& os, const RateCase& c) { return os << c.hostRate << " Hz"; }

class ResumeSampleRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(ResumeSampleRate, BelievesOnlyRatesAbove11025) {
    HostedEffect<ProbeEffect> hosted;
    ProbeEffect& effect = hosted.effect;
    AEffect* e = effect.getAeffect();
    // Sending the rate leaves the probe's stored rate at 44100; only the effMainsChanged call
    // below moves it across.
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, GetParam().hostRate);
    EXPECT_FLOAT_EQ(effect.rate(), 44100.0f) << "taken only at resume";
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    EXPECT_FLOAT_EQ(effect.rate(), GetParam().stored);
}

// The pair 11025 and 11026 pins the limit as exclusive: the first leaves 44100, the second is
// stored as it is.
INSTANTIATE_TEST_SUITE_P(Rates, ResumeSampleRate,
                         ::testing::Values(RateCase{8000.0f, 44100.0f},
                                           RateCase{11025.0f, 44100.0f},
                                           RateCase{11026.0f, 11026.0f},
                                           RateCase{48000.0f, 48000.0f}, RateCase{0.0f, 44100.0f},
                                           RateCase{-96000.0f, 44100.0f},
                                           RateCase{192000.0f, 192000.0f}));

TEST(ResumeSampleRate, BlockSizeAndRateTogether) {
    HostedEffect<ProbeEffect> hosted;
    ProbeEffect& effect = hosted.effect;
    AEffect* e = effect.getAeffect();
    // One call carries both numbers: the block size in the value argument, the rate in the float
    // argument.
    e->dispatcher(e, effSetBlockSizeAndSampleRate, 0, 256, nullptr, 96000.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    EXPECT_FLOAT_EQ(effect.rate(), 96000.0f);
    EXPECT_EQ(effect.getBlockSize(), 256);
}

TEST(Resume, AsksForMidiFirst) {
    HostedEffect<ProbeEffect> hosted;
    ProbeEffect& effect = hosted.effect;
    // A reference, so it shows the calls logged after the clear below. Clearing drops whatever
    // construction logged, so that index 0 is the first call made by resume.
    const std::vector<tbhost::HostCall>& calls = hosted.host->log().calls;
    hosted.host->log().clear();
    effect.getAeffect()->dispatcher(effect.getAeffect(), effMainsChanged, 0, 1, nullptr, 0.0f);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].opcode, audioMasterWantMidi);
    EXPECT_EQ(calls[1].opcode, audioMasterTempoAt);
}

class BarStart : public ::testing::Test {
protected:
    void at(double bar, double position, VstInt32 flags = kVstPpqPosValid | kVstBarsValid) {
        host().timeInfo.barStartPos = bar;
        host().timeInfo.ppqPos = position;
        host().timeInfo.flags = flags;
    }

    tbhost::HostSettings& host() { return hosted.host->settings(); }

    HostedEffect<ProbeEffect> hosted;
    // Refers into hosted, so it has to stay declared after it: members are initialised in order of
    // declaration.
    ProbeEffect& effect = hosted.effect;
};

TEST_F(BarStart, OnABarThenHoldsOffFor2048Calls) {
    at(4.0, 4.0);
    EXPECT_TRUE(effect.isBarStart());
    // The first hit is call 1, calls 2 to 2049 answer false, and call 2050 answers true although
    // the host's position never moved.
    for (int i = 0; i < 2048; ++i) {
        ASSERT_FALSE(effect.isBarStart()) << "call " << i;
    }
    EXPECT_TRUE(effect.isBarStart()) << "the hold-off counts calls";
}

TEST_F(BarStart, OffTheBar) {
    // The miss at 4.5 starts no hold-off, otherwise the next call could not answer true.
    at(4.0, 4.5);
    EXPECT_FALSE(effect.isBarStart());
    at(4.0, 4.004);  // within a hundredth: the same position
    EXPECT_TRUE(effect.isBarStart());
}

TEST_F(BarStart, ZeroBarAnswersOnceAfterConstructionOrANonZeroBar) {
    at(0.0, 0.0);
    EXPECT_TRUE(effect.isBarStart());
    // These calls use up the hold-off, so the false that follows can only come from the remembered
    // bar 0. Position 9 against bar 8 is then a miss, yet it still ends that memory.
    for (int i = 0; i < 2048; ++i) {
        effect.isBarStart();
    }
    EXPECT_FALSE(effect.isBarStart()) << "bar 0 already seen";
    at(8.0, 9.0);
    EXPECT_FALSE(effect.isBarStart());
    at(0.0, 0.0);
    EXPECT_TRUE(effect.isBarStart()) << "a non-zero bar came in between";
}

TEST_F(BarStart, ZeroBarSeenEvenWhenThePositionIsNotZero) {
    // This call answers false but uses up the one chance bar 0 has, so the exact position
    // afterwards comes too late.
    at(0.0, 0.5);
    EXPECT_FALSE(effect.isBarStart());
    at(0.0, 0.0);
    EXPECT_FALSE(effect.isBarStart()) << "only the first call after a bar change counts";
}

TEST_F(BarStart, NeedsBothValidFlagsAndAnAnswer) {
    // Bar and position agree in all three steps, so each false is due to the missing flag or the
    // missing time info alone.
    at(4.0, 4.0, kVstPpqPosValid);
    EXPECT_FALSE(effect.isBarStart());
    at(4.0, 4.0, kVstBarsValid);
    EXPECT_FALSE(effect.isBarStart());
    host().timeInfoAvailable = false;
    at(4.0, 4.0);
    EXPECT_FALSE(effect.isBarStart());
}

TEST_F(BarStart, PositionsNoIntegerHoldsAreSafe) {
    // Converting 1.0e300 or NaN to an integer type is undefined behaviour in C++, so the
    // comparison has to give false without relying on such a conversion.
    at(2.0, 1.0e300);
    EXPECT_FALSE(effect.isBarStart()) << "an unrepresentable position is not on bar 2";
    at(std::numeric_limits<double>::quiet_NaN(), 3.0);
    EXPECT_FALSE(effect.isBarStart());
}

}  // namespace
}  // namespace tbtest
