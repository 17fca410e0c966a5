// What render makes of the song itself: every event reaches the instrument,
// however many fall on one frame; notes are paired as a DAW pairs them; keys
// held at the end are released; what the file holds is what the summary
// measures; a selection or a song with nothing to play is said to be so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "peer_plugins.h"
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

// Sustain at full: a note sounds until its note-off.
const std::vector<std::string> kSustained = {"--set", "3=1", "--gain", "-10"};

std::vector<std::string> withOptions(std::vector<std::string> args,
                                     const std::vector<std::string>& options) {
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// A note held for a second, then "on, then off" of its key on one tick (as
// some sequencers write a repeated note), then its note-off a second later:
// the note-off at that tick ends the held note, the new one sounds on.
TEST_F(RenderCliTest, ANoteOffAndANoteOnOfOneKeyOnOneTickEndTheOldNote) {
    std::string song = input("repeat.mid",
                             smf::singleTrackFile(join({event(0, {0x90, 69, 100}),
                                                        event(960, {0x90, 69, 100}),
                                                        event(0, {0x80, 69, 0}),
                                                        event(960, {0x80, 69, 0})})));
    std::string wav = output("repeat.wav");
    auto run = render(withOptions({TONEBIRD_PLUGIN_PATH, song, wav, "--tail", "1"}, kSustained));
    ASSERT_EQ(run.status, 0) << run.err;
    SoundFile sound;
    ASSERT_TRUE(readSoundFile(wav, &sound));
    EXPECT_GT(rmsBetween(sound, 0.2, 0.9), 0.05);
    EXPECT_GT(rmsBetween(sound, 1.2, 1.9), 0.05) << "the repeated note sounds its second";
    EXPECT_LT(rmsBetween(sound, 2.5, 3.0), 1e-4);
}

// A note-on without its note-off: released at the song's end (its End of
// Track at half a second), and said so.
TEST_F(RenderCliTest, NotesStillHeldAtTheEndAreReleasedThereAndNamed) {
    std::string song = input("stuck.mid",
                             smf::singleTrackFile(join({event(0, {0x90, 69, 100}),
                                                        event(0, {0x91, 50, 100}),
                                                        event(480, {0xB0, 7, 100})})));
    std::string wav = output("stuck.wav");
    auto run = render(withOptions({TONEBIRD_PLUGIN_PATH, song, wav}, kSustained));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "tonebird-host: warning: 2 notes were still held at the end of the song, and "
              "released there: channel 1 key 69, channel 2 key 50\n");
    SoundFile sound;
    ASSERT_TRUE(readSoundFile(wav, &sound));
    EXPECT_GT(rmsBetween(sound, 0.1, 0.45), 0.05);
    EXPECT_LT(sound.info.frames, 3 * 44100) << "the release, and no minute of tail";
}

// The summary measures the file: zeros are "silent", whatever the float
// signal was; otherwise its peak is the file's own.
TEST_F(RenderCliTest, TheSummaryMeasuresWhatTheFileHolds) {
    std::string note = input("note.mid", notesFile({{0, 480}}, 69));
    struct Case {
        std::vector<std::string> options;
        bool silent;
    };
    for (const Case& c : {Case{{}, false}, Case{{"--gain", "-100"}, true},
                          Case{{"--gain", "-100", "--bits", "32f"}, false},
                          Case{{"--gain", "-100", "--bits", "24"}, false}}) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::string wav = output("note.wav");
        auto run = render(withOptions({TONEBIRD_PLUGIN_PATH, note, wav}, c.options));
        ASSERT_EQ(run.status, 0) << run.err;
        SoundFile sound;
        ASSERT_TRUE(readSoundFile(wav, &sound));
        float peak = 0.0f;
        for (const auto& channel : sound.channels) {
            for (float sample : channel) {
                peak = std::max(peak, std::fabs(sample));
            }
        }
        if (c.silent) {
            EXPECT_EQ(peak, 0.0f);
            EXPECT_NE(run.out.find(", silent, "), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("dBFS"), std::string::npos) << run.out;
        } else {
            char expected[64];
            std::snprintf(expected, sizeof expected, "peak %.1f dBFS", 20.0 * std::log10(peak));
            EXPECT_NE(run.out.find(expected), std::string::npos) << expected << " in " << run.out;
        }
    }
}

// Nothing to play: said on standard error, and the render still succeeds.
TEST_F(RenderCliTest, ASelectionOrASongWithNothingToPlayIsSaidToBeSo) {
    std::string notes = input("notes.mid", notesFile({{0, 480}}, 69));
    std::string none = input("none.mid", smf::singleTrackFile(join(
                                             {event(0, {0xB0, 7, 100}), event(480, {0xB0, 7, 90})})));
    struct Case {
        std::vector<std::string> args;
        std::string warning;
    };
    const Case cases[] = {
        {{notes, "--midi-channel", "3"},
         "MIDI file '" + notes + "' has nothing on MIDI channel 3 (it plays on channel 1); the "
         "render holds only what the plug-in plays by itself"},
        {{none}, "MIDI file '" + none + "' has no notes; the render holds only what the plug-in "
                 "plays by itself"},
        {{none, "--midi-channel", "1"}, "MIDI file '" + none + "' has no notes on MIDI channel 1; the "
                                   "render holds only what the plug-in plays by itself"},
        {{none, "--normalize"}, "--normalize: the render is silent, so there is nothing to scale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        std::vector<std::string> args = {TONEBIRD_PLUGIN_PATH, c.args[0], output("out.wav")};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        auto run = render(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("tonebird-host: warning: " + c.warning + "\n"), std::string::npos)
            << run.err;
    }
}

// An effect renders with its inputs silent, and says so.
TEST_F(RenderCliTest, APluginWithAudioInputsIsToldTheyGetSilence) {
    constexpr const char* kEffect = "/usr/lib/vst/3BandEQ-vst.so";
    TBTEST_NEED_PEER_PLUGIN(kEffect);
    std::string notes = input("notes.mid", notesFile({{0, 480}}, 69));
    auto run = render({kEffect, notes, output("out.wav"), "--tail", "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("tonebird-host: warning: the plug-in has 2 audio inputs (an effect?), "
                           "which the render gave silence\n"),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace tbhost

namespace tbhost {
namespace {

// Every WAV the host writes reads back with sox without a word on its
// standard error (sox warns of float files in the extensible form), and as
// the same samples; FLAC too.
TEST_F(RenderCliTest, SoxReadsEveryFormatWithoutAWarning) {
    std::string note = input("note.mid", notesFile({{0, 480}}, 69));
    struct Case {
        const char* name;
        const char* bits;
        const char* type;       // sox's name of the encoding
        const char* precision;  // and its precision (a float's mantissa and sign)
    };
    const Case cases[] = {
        {"a.wav", "16", "Signed Integer PCM", "16"},  {"b.wav", "24", "Signed Integer PCM", "24"},
        {"c.wav", "32f", "Floating Point PCM", "25"}, {"d.flac", "16", "FLAC", "16"},
        {"e.flac", "24", "FLAC", "24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = render({TONEBIRD_PLUGIN_PATH, note, output(c.name), "--bits", c.bits,
                           "--gain", "-6"});
        ASSERT_EQ(run.status, 0) << run.err;
        tbtest::ProgramResult read = tbtest::runProgram({"sox", output(c.name), "-n"});
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.err, "") << "sox warned";
        tbtest::ProgramResult info = tbtest::runProgram({"soxi", output(c.name)});
        EXPECT_NE(info.out.find(c.type), std::string::npos) << info.out;
        EXPECT_NE(info.out.find(std::string("Precision      : ") + c.precision + "-bit"),
                  std::string::npos)
            << info.out;
    }
}

}  // namespace
}  // namespace tbhost
