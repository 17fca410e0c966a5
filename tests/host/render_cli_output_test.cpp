// What tonebird-host render writes: the length, channels and sample format
// asked for, and one summary line.
#include <gtest/gtest.h>

#include "render_cli_fixture.h"

namespace tbhost {
namespace {

using RenderCliOutput = RenderCliTest;

// Renders short songs through the generic effect, then reads each file back to check its length,
// rate, channels and sample format, along with the folder's listing and the printed summary. The
// lengths follow one rule: the frame of the last event, plus one so that this frame is included,
// plus the tail. The effect's output is silent here, so the automatic tail adds nothing and the
// summary says "silent".
TEST_F(RenderCliOutput, TheFileCoversTheSongAndTheTailExactly) {
    // Last event at tick 480: 0.5 s. Tail 0.25 s.
    std::string midi = input("song.mid", notesFile({{0, 240}, {300, 480}}));
    struct Case {
        std::vector<std::string> options;
        std::int64_t frames;
        int sampleRate;
    };
    // The last event falls on frame 0.5 * 44100 = 22050, so frames 0 to 22050 make 22051, and a
    // tail of 0.25 s adds 11025. Blocks of 7 and 32 frames each leave a remainder of one frame
    // (22051 = 3150 * 7 + 1, 36001 = 1125 * 32 + 1), so a length rounded to whole blocks would
    // show.
    const Case cases[] = {
        {{"--tail", "0.25"}, 22050 + 1 + 11025, 44100},
        {{"--tail", "0.25", "--rate", "48000", "--block", "32"}, 24000 + 1 + 12000, 48000},
        {{"--tail", "0", "--block", "7"}, 22050 + 1, 44100},
        {{"--tail", "2"}, 22050 + 1 + 88200, 44100},
        // The default tail, auto: the effect's output (silence) is quiet already.
        {{}, 22050 + 1, 44100},
        {{"--tail", "auto"}, 22050 + 1, 44100},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {GENERIC_PLUGIN_PATH, midi, output("song.wav")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        tbtest::ProgramResult result = render(args);
        ASSERT_EQ(result.status, 0) << result.err;
        SoundFile sound;
        ASSERT_TRUE(readSoundFile(output("song.wav"), &sound));
        EXPECT_EQ(sound.info.frames, c.frames);
        EXPECT_EQ(sound.info.samplerate, c.sampleRate);
        EXPECT_EQ(sound.info.channels, 2);  // the effect has two outputs
        // Each case writes to the same name, so from the second one on this also covers replacing
        // an earlier render.
        EXPECT_EQ(outputFolder(), std::vector<std::string>{"song.wav"});
    }
}

TEST_F(RenderCliOutput, OneSummaryLineAndNoProgressWhenNotOnATerminal) {
    std::string midi = input("song.mid", notesFile({{0, 480}}));
    tbtest::ProgramResult result =
        render({GENERIC_PLUGIN_PATH, midi, output("song.flac"), "--bits", "24", "--tail", "0.5"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The generic effect has audio inputs, which get silence.
    EXPECT_EQ(result.err, "tonebird-host: warning: the plug-in has 2 audio inputs (an effect?), "
                          "which the render gave silence\n");
    // Silence in: silence out. The generic effect echoes both MIDI events.
    std::string expectedStart =
        output("song.flac") + ": 1.00 s (44101 frames), stereo 44100 Hz 24-bit, silent, ";
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // length is 22050 + 1 + 22050 = 44101 frames. A mismatch does not end the test, hence the
    // clamped substr after it, which would throw if it began past the end.
    EXPECT_EQ(result.out.rfind(expectedStart, 0), 0u) << result.out;
    // The speed as a factor of real time, never shown as 0.
    std::string speed = result.out.substr(std::min(expectedStart.size(), result.out.size()));
    const std::string end = "x real time\n";
    // Needed before the subtractions below, which would wrap around on a shorter text; being
    // strictly longer also leaves at least one character for the number.
    ASSERT_GT(speed.size(), end.size()) << speed;
    EXPECT_EQ(speed.substr(speed.size() - end.size()), end);
    EXPECT_GT(std::stod(speed.substr(0, speed.size() - end.size())), 0.0) << speed;
    // The text ends in a newline, so a count of one means that nothing else was printed before the
    // summary.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
}

TEST_F(RenderCliOutput, TheBitsOptionChoosesTheSampleFormat) {
    std::string midi = input("song.mid", notesFile({{0, 48}}));
    struct Case {
        const char* name;
        const char* bits;
        int format;
    };
    // The name's ending chooses the container and --bits the encoding; "e.FLAC" shows that
    // capitals in the ending are accepted.
    const Case cases[] = {
        // WAV below 4 GiB: the plain RIFF format header every reader takes.
        {"a.wav", "16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"b.wav", "24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"c.wav", "32f", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"d.flac", "16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"e.FLAC", "24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    };
    for (const Case& c : cases) {
        tbtest::ProgramResult result =
            render({GENERIC_PLUGIN_PATH, midi, output(c.name), "--bits", c.bits, "--tail", "0"});
        ASSERT_EQ(result.status, 0) << result.err;
        SoundFile sound;
        ASSERT_TRUE(readSoundFile(output(c.name), &sound)) << c.name;
        EXPECT_EQ(sound.info.format, c.format) << c.name;
    }
    tbtest::ProgramResult result = render({GENERIC_PLUGIN_PATH, midi, output("f.wav")});
    SoundFile sound;
    ASSERT_TRUE(readSoundFile(output("f.wav"), &sound));
    EXPECT_EQ(sound.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);  // the default
}

TEST_F(RenderCliOutput, AnExistingFileIsReplacedWhole) {
    std::string midi = input("song.mid", notesFile({{0, 480}}));
    // The temporary stream is closed at the end of this statement, so the old contents are on disk
    // before the render starts.
    std::ofstream(output("song.wav")) << "old contents";
    tbtest::ProgramResult result =
        render({GENERIC_PLUGIN_PATH, midi, output("song.wav"), "--tail", "0"});
    ASSERT_EQ(result.status, 0) << result.err;
    SoundFile sound;
    ASSERT_TRUE(readSoundFile(output("song.wav"), &sound));
    EXPECT_EQ(sound.info.frames, 22051);
    EXPECT_EQ(outputFolder(), std::vector<std::string>{"song.wav"});
}

TEST_F(RenderCliOutput, AFileWithoutEventsRendersTheTailOnly) {
    std::string midi = input("empty.mid", smf::singleTrackFile({}));
    tbtest::ProgramResult result =
        render({GENERIC_PLUGIN_PATH, midi, output("empty.wav"), "--tail", "0.1"});
    ASSERT_EQ(result.status, 0) << result.err;
    SoundFile sound;
    ASSERT_TRUE(readSoundFile(output("empty.wav"), &sound));
    // 0.1 * 44100 frames, without the extra one, as there is no last event whose frame must be
    // included.
    EXPECT_EQ(sound.info.frames, 4410);
}

}  // namespace
}  // namespace tbhost
