// What tonebird-host render does to the sound on its way to the file: the
// clipping report, gain and normalising, rounding and dither, the end of the
// file, event timing, channels and program changes, standard output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host_run.h"
#include "smf_bytes.h"

namespace tbhost {
namespace {

using smf::Bytes;
using smf::event;
using smf::join;

// Renders short songs and reads the written files back, so that level, clipping, rounding, dither,
// length, timing and channel choice are judged by the samples themselves. A test writes a MIDI
// file, passes it to render with its options, then calls read with the same output name; both
// resolve the name through path. Renders to 32-bit float often serve as the reference, since they
// keep values past full scale and are not rounded to integer steps. Tests reuse output names
// within a loop, so a result has to be read before the next render to that name.
class RenderSound : public HostFolderTest {
protected:
    // Renders with Tonebird; the file name's extension picks the format.
    HostRun render(const std::string& midi, const std::string& name,
                   std::vector<std::string> options = {}) {
        std::vector<std::string> args = {"render", TONEBIRD_PLUGIN_PATH, midi, path(name)};
        args.insert(args.end(), options.begin(), options.end());
        return runHost(args);
    }
    Sound read(const std::string& name) {
        Sound sound;
        // A fatal ASSERT is allowed only in functions that return void, so a failed read is
        // recorded here and the function still returns a Sound.
        EXPECT_TRUE(readSound(path(name), &sound)) << name;
        return sound;
    }
    // Four notes at velocity 127 from tick 0 to 480 (0.5 s): they sum past
    // full scale.
    std::string chord() {
        Bytes events;
        for (std::uint8_t note : {60, 64, 67, 72}) {
            events = join({events, event(0, {0x90, note, 127})});
        }
        // Event times count from the event before. Only the first note-off carries 480 ticks and
        // the rest follow at 0, so all four notes end together.
        events = join({events, event(480, {0x80, 60, 0}), event(0, {0x80, 64, 0}),
                       event(0, {0x80, 67, 0}), event(0, {0x80, 72, 0})});
        return file("chord.mid", smf::singleTrackFile(events));
    }
};

// Counts single samples, not frames: a frame that passes full scale in both channels counts twice.
// A sample of exactly 1.0 is not counted.
std::size_t beyondFullScale(const Sound& sound) {
    return static_cast<std::size_t>(std::count_if(sound.samples.begin(), sound.samples.end(),
                                                  [](float s) { return std::fabs(s) > 1.0f; }));
}

TEST_F(RenderSound, ClippedSamplesAreCountedOnStandardError) {
    std::string midi = chord();
    HostRun floatRun = render(midi, "float.wav", {"--bits", "32f"});
    ASSERT_EQ(floatRun.status, 0) << floatRun.err;
    EXPECT_EQ(floatRun.err, "");  // a float file holds it all
    // The float render predicts how many samples the 16-bit render must report as clipped. A count
    // of zero would leave the warning untested, hence the assertion after it.
    std::size_t clipped = beyondFullScale(read("float.wav"));
    ASSERT_GT(clipped, 0u) << "the chord should pass full scale";
    struct Case {
        std::vector<std::string> options;
        std::string err;
        std::string outStart;  // of the summary line
    };
    // The peak told is the plug-in's, which the float file holds whole.
    char peak[32];
    // The plus flag makes the sign appear for positive levels too: a peak of 1.5 gives 20 *
    // log10(1.5) = 3.52, printed as "+3.5 dBFS)".
    std::snprintf(peak, sizeof peak, "%+.1f dBFS)",
                  20.0 * std::log10(static_cast<double>(read("float.wav").peak())));
    const std::string warning = "tonebird-host: warning: '" + path("out.wav") + "': " +
                                std::to_string(clipped) + " samples clipped (peak " + peak;
    // A gain of -12 dB multiplies by about 0.25, which brings the chord below full scale, so those
    // rows expect no warning. The --quiet row still clips but expects silence on both streams.
    const Case cases[] = {
        {{}, warning, path("out.wav") + ": "},
        {{"--gain", "-12"}, "", path("out.wav") + ": "},
        {{"-g-12"}, "", path("out.wav") + ": "},
        {{"--quiet"}, "", ""},
        {{"-q", "--gain", "-12"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "defaults" : c.options[0]);
        HostRun run = render(midi, "out.wav", c.options);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
        // The prefix comparison passes for any output when the expected text is empty, so this
        // line also requires that both are empty or neither is.
        EXPECT_EQ(run.err.empty(), c.err.empty()) << run.err;
        EXPECT_EQ(run.out.substr(0, c.outStart.size()), c.outStart);
        EXPECT_EQ(run.out.empty(), c.outStart.empty()) << run.out;
    }
    // Relies on the order of the table: the last row rendered with -12 dB, so that is what out.wav
    // holds now.
    Sound quieter = read("out.wav");
    EXPECT_LT(quieter.peak(), 1.0f);
}

TEST_F(RenderSound, GainAndNormalizeSetTheLevel) {
    std::string midi = chord();
    ASSERT_EQ(render(midi, "plain.wav", {"--bits", "32f"}).status, 0);
    const float plainPeak = read("plain.wav").peak();
    struct Case {
        std::vector<std::string> options;
        double peak;  // expected, linear
        double tolerance;
    };
    // Gain is relative to the plain peak, while --normalize sets the peak itself: -20 gives 0.1
    // whatever the chord's level. The 24-bit row allows one step of rounding, 1 / 8388608.
    const Case cases[] = {
        {{"--bits", "32f", "--gain", "-6"}, plainPeak * std::pow(10.0, -6.0 / 20.0), 1e-6},
        {{"--bits", "32f", "--normalize", "-3"}, std::pow(10.0, -3.0 / 20.0), 1e-6},
        {{"--bits", "32f", "--normalize=-20"}, 0.1, 1e-6},
        {{"--bits", "24", "--normalize", "-6"}, std::pow(10.0, -6.0 / 20.0), 1.0 / 8388608},
        {{"--normalize"}, 32767.0 / 32768.0, 1e-9},  // 0 dBFS: the highest step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        HostRun run = render(midi, "level.wav", c.options);
        ASSERT_EQ(run.status, 0) << run.err;
        // Also shows that normalising to 0 dBFS in 16 bits is not reported as clipping.
        EXPECT_EQ(run.err, "");
        EXPECT_NEAR(read("level.wav").peak(), c.peak, c.tolerance);
    }
}

// Integer samples are the nearest step in WAV and FLAC alike (once WAV
// truncated and FLAC rounded, and the two differed in 44 % of samples).
TEST_F(RenderSound, WavAndFlacHoldTheSameSamples) {
    std::string midi = file("song.mid", smf::singleTrackFile(join(
                                            {event(0, {0x90, 57, 90}), event(300, {0x90, 64, 70}),
                                             event(500, {0x80, 57, 0}), event(100, {0x80, 64, 0})})));
    for (const char* bits : {"16", "24"}) {
        SCOPED_TRACE(bits);
        ASSERT_EQ(render(midi, "song.wav", {"--bits", bits}).status, 0);
        ASSERT_EQ(render(midi, "song.flac", {"--bits", bits}).status, 0);
        ASSERT_EQ(render(midi, "exact.wav", {"--bits", "32f"}).status, 0);
        Sound wav = read("song.wav");
        Sound flac = read("song.flac");
        Sound exact = read("exact.wav");
        ASSERT_EQ(wav.samples.size(), exact.samples.size());
        // A clipped sample would be off by far more than half a step, so the rounding check below
        // holds only for a song under full scale.
        ASSERT_LT(exact.peak(), 1.0f) << "the song should stay below full scale";
        EXPECT_EQ(wav.samples, flac.samples);
        // For 16 bits the allowed error is 1 / 65536, half of one step. Truncation can be off by
        // nearly a whole step and would fail.
        double step = std::string(bits) == "16" ? 1.0 / 32768 : 1.0 / 8388608;
        double worst = 0.0;
        for (std::size_t i = 0; i < exact.samples.size(); ++i) {
            // Keeps the largest error over all samples; the size check above makes one index valid
            // for both files.
            worst = std::max(worst, std::fabs(static_cast<double>(wav.samples[i]) - exact.samples[i]));
        }
        EXPECT_LE(worst, step / 2 + 1e-12) << "a sample is off by more than half a step";
    }
}

TEST_F(RenderSound, DitherIsTpdfOfOneStepAndRepeats) {
    std::string midi = chord();
    ASSERT_EQ(render(midi, "plain.wav", {"--gain", "-20"}).status, 0);
    ASSERT_EQ(render(midi, "a.wav", {"--gain", "-20", "--dither"}).status, 0);
    ASSERT_EQ(render(midi, "b.flac", {"--gain", "-20", "--dither"}).status, 0);
    Sound plain = read("plain.wav");
    Sound a = read("a.wav");
    Sound b = read("b.flac");
    // The two files come from separate runs and in different formats, so the dither may depend on
    // neither the run nor the format.
    EXPECT_EQ(a.steps, b.steps) << "the same render dithers the same way";
    ASSERT_EQ(a.steps.size(), plain.steps.size());
    std::size_t moved = 0;
    for (std::size_t i = 0; i < a.steps.size(); ++i) {
        // Triangular dither stays within one step either way, so the result can move by one step
        // at most: 10.4 rounds to 10, and with 0.9 added 11.3 rounds to 11.
        ASSERT_LE(std::abs(a.steps[i] - plain.steps[i]), 1) << "sample " << i;
        moved += a.steps[i] != plain.steps[i] ? 1 : 0;
    }
    // Without this, a render that added no dither at all would pass the loop above.
    EXPECT_GT(moved, a.steps.size() / 10);
}

// The default tail renders until the sound has died away below -100 dBFS
// for 0.2 s; a fixed tail of 0 cuts the release while it still sounds.
TEST_F(RenderSound, TheAutoTailEndsOnceTheReleaseHasDiedAway) {
    // A note off at tick 480 (frame 22050): "Sub Thing" with the longest release.
    std::string midi =
        file("note.mid", smf::singleTrackFile(join({event(0, {0x90, 60, 100}),
                                                    event(480, {0x80, 60, 0})})));
    // -100 dBFS as a linear value: 10 to the power -5, or 0.00001.
    const float quiet = static_cast<float>(std::pow(10.0, -100.0 / 20.0));
    ASSERT_EQ(render(midi, "cut.wav", {"--bits", "32f", "--tail", "0", "-p", "2", "--set", "4=1"}).status, 0);
    Sound cut = read("cut.wav");
    // Tick 480 is 0.5 s, which is frame 22050 at 44100 Hz. The frame of the last event is part of
    // the file, so the length is 22051.
    EXPECT_EQ(cut.info.frames, 22051);
    EXPECT_GT(std::fabs(cut.samples[cut.samples.size() - 1]), quiet) << "cut while sounding";

    // The first round gives no --tail at all and the second asks for "auto"; both must behave
    // alike.
    for (std::vector<std::string> tail : {std::vector<std::string>{}, {"--tail", "auto"}}) {
        std::vector<std::string> options = {"--bits", "32f", "-p", "2", "--set", "4=1"};
        options.insert(options.end(), tail.begin(), tail.end());
        ASSERT_EQ(render(midi, "auto.wav", options).status, 0);
        Sound full = read("auto.wav");
        const std::int64_t window = 8820;  // 0.2 s
        ASSERT_GT(full.info.frames, 22051 + window);
        EXPECT_LT(full.info.frames, 22051 + 60 * 44100);  // the cap was not needed
        std::int64_t lastLoud = -1;
        for (std::int64_t i = 0; i < full.info.frames; ++i) {
            // Samples of the two channels alternate, so index i * 2 looks at the first channel
            // only.
            if (std::fabs(full.samples[static_cast<std::size_t>(i) * 2]) >= quiet) {
                lastLoud = i;
            }
        }
        EXPECT_GT(lastLoud, 22051) << "the release sounds past the note-off";
        // lastLoud is an index, so one is added to make it a length: with the last loud frame at
        // 30000, the file must have 30001 + 8820 = 38821 frames.
        EXPECT_EQ(full.info.frames, lastLoud + 1 + window);
    }
}

// Every event starts on its own frame, whether the blocks are split at events
// or the events arrive inside whole blocks.
TEST_F(RenderSound, EveryEventStartsOnItsOwnFrame) {
    // Frame 4410 is tick 96 (0.1 s).
    std::string early = file("early.mid", smf::singleTrackFile(join(
                                              {event(0, {0x90, 69, 100}), event(48, {0x80, 69, 0})})));
    // Differs from the early song only in its first delta, 96 ticks in place of 0; the note is 48
    // ticks long in both.
    std::string late = file("late.mid", smf::singleTrackFile(join(
                                            {event(96, {0x90, 69, 100}), event(48, {0x80, 69, 0})})));
    struct Case {
        std::vector<std::string> options;
        std::int64_t earliest;  // where the later note may start, against the earlier one
        std::int64_t latest;
    };
    // Frame 4410 falls on no block boundary here: it is 26 frames into a block of 32, 314 into one
    // of 512, and inside the first block of 8192. Rounding an event to the start of its block
    // would show in every row.
    const Case cases[] = {
        {{}, 4410, 4410},
        {{"--block", "32"}, 4410, 4410},
        {{"--block", "8192"}, 4410, 4410},
        {{"--no-split"}, 4410, 4410},  // frame 4410 lies inside a block of 512
        {{"--no-split", "--block", "32"}, 4410, 4410},
        {{"--no-split", "--block", "8192"}, 4410, 4410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "defaults" : c.options.back());
        std::vector<std::string> options = {"--bits", "32f", "--tail", "0.1"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(render(early, "early.wav", options).status, 0);
        ASSERT_EQ(render(late, "late.wav", options).status, 0);
        std::int64_t earlyOnset = read("early.wav").firstAbove(0.0f);
        std::int64_t lateOnset = read("late.wav").firstAbove(0.0f);
        ASSERT_GE(earlyOnset, 0);
        // Taking the difference of the two onsets cancels any delay the instrument has before its
        // first nonzero sample. With earliest equal to latest, the match must be exact.
        EXPECT_GE(lateOnset - earlyOnset, c.earliest);
        EXPECT_LE(lateOnset - earlyOnset, c.latest);
    }
}

// --midi-channel plays one MIDI channel; --program-changes turns program changes
// into the plug-in's program selections.
TEST_F(RenderSound, ChannelsAndProgramChangesAreChosen) {
    // Channel 1 sounds from 0 to 0.5 s, channel 10 from 1 s to 1.5 s.
    std::string midi = file(
        "two.mid", smf::singleTrackFile(join({event(0, {0x90, 60, 100}), event(480, {0x80, 60, 0}),
                                              event(480, {0x99, 48, 100}),
                                              event(480, {0x89, 48, 0})})));
    struct Case {
        const char* channel;
        bool early;  // sound in the first 0.5 s
        bool late;   // sound from 1 s
    };
    for (const Case& c : {Case{nullptr, true, true}, Case{"1", true, false},
                          Case{"10", false, true}, Case{"3", false, false}}) {
        std::vector<std::string> options = {"--bits", "32f", "--tail", "0"};
        // A null channel leaves the option out, so that row plays both notes.
        if (c.channel != nullptr) {
            options.insert(options.end(), {"--midi-channel", c.channel});
        }
        SCOPED_TRACE(options.back());
        ASSERT_EQ(render(midi, "channel.wav", options).status, 0);
        Sound sound = read("channel.wav");
        std::int64_t first = sound.firstAbove(0.0f);
        EXPECT_EQ(first >= 0 && first < 22050, c.early) << first;
        // The search starts at frame 44100, one second in; from the beginning it would stop at the
        // note of channel 1 and never reach the later one.
        EXPECT_EQ(sound.firstAbove(0.0f, 44100) >= 0, c.late);
    }

    std::string changes = file(
        "changes.mid", smf::singleTrackFile(join({event(0, {0xC0, 6}), event(0, {0x90, 45, 100}),
                                                  event(480, {0x80, 45, 0})})));
    // The program change and the note share tick 0, so the change has to take effect before the
    // note starts. It must also win over the program that -p chose.
    ASSERT_EQ(render(changes, "changes.wav", {"--program-changes", "-p", "0"}).status, 0);
    ASSERT_EQ(render(changes, "kick.wav", {"-p", "Kick Drum"}).status, 0);
    ASSERT_EQ(render(changes, "ignored.wav", {"-p", "0"}).status, 0);
    EXPECT_EQ(read("changes.wav").samples, read("kick.wav").samples);
    // Shows that the equality above means something: without --program-changes the same song stays
    // on program 0 and sounds different.
    EXPECT_NE(read("ignored.wav").samples, read("kick.wav").samples);
    std::string beyond = file("beyond.mid", smf::singleTrackFile(join({event(0, {0xC0, 99}),
                                                                       event(0, {0x90, 45, 100}),
                                                                       event(480, {0x80, 45, 0})})));
    // Program 99 does not exist among the plug-in's 8, yet the render succeeds and only warns.
    HostRun run = render(beyond, "beyond.wav", {"--program-changes"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "tonebird-host: warning: 1 program changes beyond the plug-in's 8 programs were "
              "ignored\n");
}

// "-" is standard output: the whole file, with its true lengths, and the
// summary on standard error.
TEST_F(RenderSound, StandardOutputTakesTheWholeFile) {
    std::string midi = chord();
    ASSERT_EQ(render(midi, "named.wav", {"--gain", "-12"}).status, 0);
    struct Case {
        std::vector<std::string> options;
        const char* magic;
        const char* saved;
    };
    const Case cases[] = {{{}, "RIFF", "piped.wav"},
                          {{"--type", "flac"}, "fLaC", "piped.flac"},
                          {{"-t", "wav"}, "RIFF", "piped2.wav"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        // The -12 dB gain matches named.wav and keeps the chord from clipping, so no warning comes
        // before the summary on standard error.
        std::vector<std::string> args = {"render", TONEBIRD_PLUGIN_PATH, midi, "-", "-g", "-12"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        HostRun run = runHost(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, 4), c.magic);
        EXPECT_EQ(run.err.rfind("standard output: ", 0), 0u) << run.err;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the next line reads it.
        std::ofstream(path(c.saved), std::ios::binary) << run.out;
        // FLAC is lossless, so its row too must give exactly the samples of the WAV.
        EXPECT_EQ(read(c.saved).samples, read("named.wav").samples);
    }
    // The exact listing shows that "-" made no file of that name and that no temporary file stayed
    // behind.
    EXPECT_EQ(namesIn(""), (std::vector<std::string>{"chord.mid", "named.wav", "piped.flac",
                                                     "piped.wav", "piped2.wav"}));
}

}  // namespace
}  // namespace tbhost
