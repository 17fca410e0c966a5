// What render makes of the song itself: every event reaches the instrument,
// however many fall on one frame.
#include <gtest/gtest.h>

#include <cmath>

#include "render_cli_fixture.h"
#include "smf_bytes.h"

namespace tbhost {
namespace {

using smf::Bytes;
using smf::event;
using smf::join;

// The RMS of channel 0 over [from, to) seconds.
double rmsBetween(const SoundFile& sound, double from, double to) {
    const auto& samples = sound.channels[0];
    auto first = static_cast<std::size_t>(from * sound.info.samplerate);
    auto last = std::min(samples.size(), static_cast<std::size_t>(to * sound.info.samplerate));
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

// A chord held for a second (120 bpm, 480 ticks a quarter: 960 ticks), then
// controllers changes on the tick of its note-offs, before them.
Bytes chordWithControllersBeforeItsEnd(int controllers) {
    Bytes events = join({event(0, {0x90, 60, 100}), event(0, {0x90, 64, 100}),
                         event(0, {0x90, 67, 100})});
    for (int i = 0; i < controllers; ++i) {
        events = join({events, event(i == 0 ? 960 : 0, {0xB0, 20, static_cast<std::uint8_t>(i % 128)})});
    }
    return join({events, event(controllers == 0 ? 960 : 0, {0x80, 60, 0}), event(0, {0x80, 64, 0}),
                 event(0, {0x80, 67, 0})});
}

// 250 controller changes and then the note-offs of a chord on one tick: the
// note-offs reach the instrument, so the chord ends as it does without them.
TEST_F(RenderCliTest, ABurstOfEventsOnOneTickLosesNone) {
    for (int controllers : {0, 250, 600}) {
        SCOPED_TRACE(controllers);
        std::string song = input("burst.mid", smf::singleTrackFile(chordWithControllersBeforeItsEnd(controllers)));
        std::string wav = output("burst.wav");
        // Sustain at full: the chord sounds until its note-offs.
        auto run = render({TONEBIRD_PLUGIN_PATH, song, wav, "--tail", "6", "--set", "3=1", "--gain", "-10"});
        ASSERT_EQ(run.status, 0) << run.err;
        SoundFile sound;
        ASSERT_TRUE(readSoundFile(wav, &sound));
        EXPECT_GT(rmsBetween(sound, 0.2, 0.9), 0.05) << "the chord sounds";
        EXPECT_LT(rmsBetween(sound, 5.0, 7.0), 1e-4) << "and has ended";
    }
}

}  // namespace
}  // namespace tbhost
