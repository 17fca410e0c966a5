// tonebird-host render refuses bad input with one clear line and leaves no
// file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "render_cli_fixture.h"

namespace tbhost {
namespace {

// Runs the render command once for each row of a table and checks its exit status, its first error
// line, its empty standard output and an output folder that gained nothing. Rows name files by
// placeholders in braces, because the real paths depend on the test's own folder. paths() maps
// them to real paths and substitute() applies that one map to both the arguments and the expected
// message, so the two agree. The row's status also decides the shape of standard error: one line
// for status 1, and the usage after it otherwise.
struct ErrorCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    // Text that matches no placeholder passes through unchanged, so options such as "--rate" and
    // their values stand here literally.
    std::vector<std::string> args;  // with {plugin}, {midi}, {out}, ... for paths
    // The rows use 1 where the plug-in, the song or the output path is at fault and 2 where the
    // command line is wrong by itself. "--set 12=0.5" gives 1, since the plug-in's parameter count
    // decides it; "--set 3=1.5" gives 2, since no plug-in takes 1.5.
    int status;
    // May hold the same placeholders as the arguments. It is compared as a whole line, so a change
    // to the wording or punctuation in the host needs the same change here.
    std::string message;  // the first line of standard error, after "tonebird-host: "
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ErrorCase. Without it a failing row would be shown as a dump of the struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds GetParam() to a fixture that is already a GoogleTest test class, so the
// rows can use the same folder helpers as the plain render tests.
class RenderCliRejects : public RenderCliTest, public testing::WithParamInterface<ErrorCase> {
protected:
    // Builds the full map for whichever row runs. The absent files are composed from root instead
    // of going through input(), so that they stay absent. Each key includes both braces, which
    // keeps "{out.wav}" from matching inside "{missing/out.wav}". In truncated.mid the file header
    // takes 14 bytes and the track's chunk header 8, so the event starts at offset 22; its three
    // bytes end at 25 with the note-on's velocity lacking. Those are the two offsets that row's
    // message expects.
    std::map<std::string, std::string> paths() {
        return {
            {"{generic}", GENERIC_PLUGIN_PATH},
            {"{failing}", FAILING_PLUGIN_PATH},
            {"{notplugin}", NOT_A_PLUGIN_PATH},
            {"{absent.so}", (root / "in" / "absent.so").string()},
            {"{midi}", input("song.mid", notesFile({{0, 480}}))},
            {"{absent.mid}", (root / "in" / "absent.mid").string()},
            // The longest delta time: 268435455 ticks of 1/960 s, 77.7 hours.
            {"{long.mid}", input("long.mid", notesFile({{0, 0x0FFFFFFF}}))},
            {"{bad.mid}", input("bad.mid", {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'})},
            {"{truncated.mid}", input("truncated.mid", smf::join({smf::header(0, 1, 480),
                                                                  smf::track({0x00, 0x90, 60})}))},
            {"{out.wav}", output("out.wav")},
            {"{out.flac}", output("out.flac")},
            {"{out.mp3}", output("out.mp3")},
            {"{missing/out.wav}", output("missing/out.wav")},
            {"{taken.wav}", output("taken.wav")},
        };
    }

    // Takes the text by value and edits that copy, so the row itself stays as written. A
    // placeholder that is not in the map is left standing, and would reach the host as a literal
    // argument.
    static std::string substitute(std::string text, const std::map<std::string, std::string>& map) {
        for (const auto& [key, value] : map) {
            // Searches again from the start after each replacement, because a key can occur twice:
            // the MissingPlugin message names {absent.so} once in quotes and once more after the
            // colon. A value must therefore not contain its own key, or the loop would not end.
            for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
                text.replace(at, key.size(), value);
            }
        }
        return text;
    }
};

// The steps run in a fixed order: the folder and the input files are set up first, then the
// arguments are filled in, and only after the render are the streams and the output folder looked
// at.
TEST_P(RenderCliRejects, WithOneLineAndNothingWritten) {
    const ErrorCase& c = GetParam();
    // A folder under an output name, which the OutputIsAFolder row tries to write to. It is made
    // for every row, so that the listing expected at the end is the same for all of them.
    std::filesystem::create_directory(root / "out" / "taken.wav");
    // Kept for the whole test, since the expected message below needs the same paths as the
    // arguments.
    auto map = paths();
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        args.push_back(substitute(arg, map));
    }
    tbtest::ProgramResult result = render(args);
    EXPECT_EQ(result.status, c.status) << result.err;
    std::vector<std::string> lines = result.errLines();
    // Stops the test here when the host printed nothing, as the next check reads the first
    // element.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "tonebird-host: " + substitute(c.message, map));
    // A status of 1 means the command line was well formed, so the usage would not help and the
    // message must stand alone.
    if (c.status == 1) {
        EXPECT_EQ(lines.size(), 1u) << result.err;
    } else {
        // A fault of the command line: the command's one-line usage follows.
        ASSERT_EQ(lines.size(), 3u) << result.err;
        // An empty line separates the message from the usage, which makes three lines in all.
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2],
                  "usage: tonebird-host render PLUGIN INPUT.mid OUTPUT.wav|OUTPUT.flac|- [options]");
    }
    // A refusal must not reach standard output either, which also holds for the UnknownType row,
    // whose output is "-".
    EXPECT_TRUE(result.out.empty()) << result.out;
    // Compares the whole listing, so a partly written output or a leftover temporary file fails
    // the test under whatever name it has, and so does the loss of the folder made above.
    EXPECT_EQ(outputFolder(), std::vector<std::string>{"taken.wav"});
}

// The system's text for ENOENT, which three rows expect at the end of their message. It is a
// std::string because two string literals cannot be joined with +.
const std::string kNoEntry = "No such file or directory";

// Several rows sit just past a limit: program 8 of 0 to 7, parameter 12 of 0 to 11, MIDI channels
// 0 and 17 of 1 to 16. SongTooLong lasts 268435455 / 960 = 279620 s, or 77.67 hours, which the
// message cuts to 77. "44.1001k" is 44100.1 Hz and so not whole. "-1=0.5" begins with a dash but
// must be read as the value of --set, not as an option. Short options are reported under their
// long names, as "-r100" shows with --rate. The function at the end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    ErrorPaths, RenderCliRejects,
    testing::Values(
        ErrorCase{"MissingPlugin",
                  {"{absent.so}", "{midi}", "{out.wav}"},
                  1,
                  "cannot load plug-in library '{absent.so}': {absent.so}: cannot open shared "
                  "object file: " +
                      kNoEntry},
        ErrorCase{"LibraryWithoutEntryPoint",
                  {"{notplugin}", "{midi}", "{out.wav}"},
                  1,
                  "'{notplugin}' is not a VST 2 plug-in: it exports neither VSTPluginMain nor "
                  "main"},
        ErrorCase{"PluginGivingNoEffect",
                  {"{failing}", "{midi}", "{out.wav}"},
                  1,
                  "'{failing}' gave no effect from its entry point"},
        ErrorCase{"MissingMidiFile",
                  {"{generic}", "{absent.mid}", "{out.wav}"},
                  1,
                  "cannot read MIDI file '{absent.mid}': " + kNoEntry},
        ErrorCase{"NotAMidiFile",
                  {"{generic}", "{bad.mid}", "{out.wav}"},
                  1,
                  "MIDI file '{bad.mid}': byte offset 0: bad header: not a Standard MIDI File "
                  "(no MThd chunk)"},
        ErrorCase{"TruncatedMidiFile",
                  {"{generic}", "{truncated.mid}", "{out.wav}"},
                  1,
                  "MIDI file '{truncated.mid}': track 1, byte offset 22: truncated event (the "
                  "track chunk ends at byte offset 25)"},
        ErrorCase{"SongTooLong",
                  {"{generic}", "{long.mid}", "{out.wav}"},
                  1,
                  "MIDI file '{long.mid}' lasts 77 hours; renders are limited to 24 hours"},
        ErrorCase{"OutputFolderMissing",
                  {"{generic}", "{midi}", "{missing/out.wav}"},
                  1,
                  "cannot write '{missing/out.wav}': " + kNoEntry},
        ErrorCase{"OutputIsAFolder",
                  {"{generic}", "{midi}", "{taken.wav}"},
                  1,
                  "cannot write '{taken.wav}': Is a directory"},
        ErrorCase{"UnknownOutputFormat",
                  {"{generic}", "{midi}", "{out.mp3}"},
                  2,
                  "cannot tell the format of '{out.mp3}': name it .wav or .flac, or give --type"},
        ErrorCase{"UnknownProgramName",
                  {"{generic}", "{midi}", "{out.wav}", "--program", "Nothing Like It"},
                  1,
                  "unknown program 'Nothing Like It' (the plug-in's programs: 'Preset 0', "
                  "'Preset 1', 'Preset 2', 'Preset 3', 'Preset 4', 'Preset 5', 'Preset 6', "
                  "'Preset 7')"},
        ErrorCase{"ProgramIndexOutOfRange",
                  {"{generic}", "{midi}", "{out.wav}", "--program", "8"},
                  1,
                  "program index 8 out of range (the plug-in has 8 programs: 0 to 7)"},
        ErrorCase{"ParameterIndexOutOfRange",
                  {"{generic}", "{midi}", "{out.wav}", "--set", "12=0.5"},
                  1,
                  "parameter index 12 out of range (the plug-in has 12 parameters: 0 to 11)"},
        ErrorCase{"ParameterValueAboveOne",
                  {"{generic}", "{midi}", "{out.wav}", "--set", "3=1.5"},
                  2,
                  "bad value '3=1.5' for --set: INDEX=VALUE or NAME=VALUE with a value from 0 to 1"},
        ErrorCase{"ParameterWithoutValue",
                  {"{generic}", "{midi}", "{out.wav}", "--set=3"},
                  2,
                  "bad value '3' for --set: INDEX=VALUE or NAME=VALUE with a value from 0 to 1"},
        ErrorCase{"NegativeParameterIndex",
                  {"{generic}", "{midi}", "{out.wav}", "--set", "-1=0.5"},
                  2,
                  "bad value '-1=0.5' for --set: INDEX=VALUE or NAME=VALUE with a value from 0 to 1"},
        ErrorCase{"RateZero",
                  {"{generic}", "{midi}", "{out.wav}", "--rate", "0"},
                  2,
                  "bad value '0' for --rate: a whole number of hertz from 8000 to 384000, or "
                  "thousands ('96k')"},
        ErrorCase{"RateNotANumber",
                  {"{generic}", "{midi}", "{out.wav}", "--rate", "fast"},
                  2,
                  "bad value 'fast' for --rate: a whole number of hertz from 8000 to 384000, or "
                  "thousands ('96k')"},
        ErrorCase{"BlockZero",
                  {"{generic}", "{midi}", "{out.wav}", "--block", "0"},
                  2,
                  "bad value '0' for --block: a whole number of frames from 1 to 8192"},
        ErrorCase{"BlockTooLarge",
                  {"{generic}", "{midi}", "{out.wav}", "--block=100000"},
                  2,
                  "bad value '100000' for --block: a whole number of frames from 1 to 8192"},
        ErrorCase{"NegativeTail",
                  {"{generic}", "{midi}", "{out.wav}", "--tail", "-1"},
                  2,
                  "bad value '-1' for --tail: 'auto' or seconds from 0 to 600"},
        ErrorCase{"TailNotANumber",
                  {"{generic}", "{midi}", "{out.wav}", "--tail=nan"},
                  2,
                  "bad value 'nan' for --tail: 'auto' or seconds from 0 to 600"},
        ErrorCase{"UnknownBits",
                  {"{generic}", "{midi}", "{out.wav}", "--bits", "8"},
                  2,
                  "bad value '8' for --bits: 16, 24 or 32f"},
        ErrorCase{"FloatFlac",
                  {"{generic}", "{midi}", "{out.flac}", "--bits", "32f"},
                  2,
                  "bad value '32f' for --bits: FLAC holds 16 or 24 bits"},
        ErrorCase{"UnknownOption",
                  {"{generic}", "{midi}", "{out.wav}", "--loud"},
                  2,
                  "unknown option '--loud'"},
        ErrorCase{"OptionWithoutValue",
                  {"{generic}", "{midi}", "{out.wav}", "--rate"},
                  2,
                  "option --rate needs a value"},
        ErrorCase{"MissingArguments",
                  {"{generic}", "{midi}"},
                  2,
                  "missing arguments (PLUGIN INPUT.mid OUTPUT)"},
        ErrorCase{"TooManyArguments",
                  {"{generic}", "{midi}", "{out.wav}", "{out.flac}"},
                  2,
                  "too many arguments: '{out.flac}' after PLUGIN INPUT.mid OUTPUT"},
        ErrorCase{"UnknownShortOption",
                  {"{generic}", "{midi}", "{out.wav}", "-x"},
                  2,
                  "unknown option '-x'"},
        ErrorCase{"UnknownOptionBeforeOperands",
                  {"--frobnicate", "{generic}", "{midi}", "{out.wav}"},
                  2,
                  "unknown option '--frobnicate'"},
        ErrorCase{"FlagWithValue",
                  {"{generic}", "{midi}", "{out.wav}", "--quiet=yes"},
                  2,
                  "option --quiet takes no value"},
        ErrorCase{"DitherOn24Bits",
                  {"{generic}", "{midi}", "{out.wav}", "--bits", "24", "--dither"},
                  2,
                  "--dither is for 16-bit output (--bits 16)"},
        ErrorCase{"GainAndNormalize",
                  {"{generic}", "{midi}", "{out.wav}", "-g", "-3", "--normalize"},
                  2,
                  "--gain and --normalize exclude each other: normalize sets the level"},
        ErrorCase{"GainTooLarge",
                  {"{generic}", "{midi}", "{out.wav}", "--gain", "200"},
                  2,
                  "bad value '200' for --gain: decibels from -100 to 100"},
        ErrorCase{"NormalizeAboveFullScale",
                  {"{generic}", "{midi}", "{out.wav}", "--normalize=3"},
                  2,
                  "bad value '3' for --normalize: a peak in dBFS from -100 to 0"},
        ErrorCase{"MidiChannelOutOfRange",
                  {"{generic}", "{midi}", "{out.wav}", "--midi-channel", "17"},
                  2,
                  "bad value '17' for --midi-channel: a MIDI channel from 1 to 16"},
        ErrorCase{"OldChannelSpelling",
                  {"{generic}", "{midi}", "{out.wav}", "--channel", "2"},
                  2,
                  "--channel is now --midi-channel (-c is the number of output channels, as in "
                  "sox)"},
        ErrorCase{"OutputChannelsOutOfRange",
                  {"{generic}", "{midi}", "{out.wav}", "-c", "3"},
                  2,
                  "bad value '3' for --channels: 1 (the outputs mixed to mono) or 2"},
        ErrorCase{"RateInThousandsNotWhole",
                  {"{generic}", "{midi}", "{out.wav}", "-r", "44.1001k"},
                  2,
                  "bad value '44.1001k' for --rate: a whole number of hertz from 8000 to 384000, "
                  "or thousands ('96k')"},
        ErrorCase{"ShortBitsOption",
                  {"{generic}", "{midi}", "{out.wav}", "-b", "12"},
                  2,
                  "bad value '12' for --bits: 16, 24 or 32f"},
        ErrorCase{"UnknownType",
                  {"{generic}", "{midi}", "-", "--type", "mp3"},
                  2,
                  "bad value 'mp3' for --type: wav or flac"},
        ErrorCase{"GainNotANumber",
                  {"{generic}", "{midi}", "{out.wav}", "--gain", "abc"},
                  2,
                  "bad value 'abc' for --gain: decibels from -100 to 100"},
        ErrorCase{"MidiChannelZero",
                  {"{generic}", "{midi}", "{out.wav}", "--midi-channel", "0"},
                  2,
                  "bad value '0' for --midi-channel: a MIDI channel from 1 to 16"},
        ErrorCase{"TailWithAUnit",
                  {"{generic}", "{midi}", "{out.wav}", "--tail", "1s"},
                  2,
                  "bad value '1s' for --tail: 'auto' or seconds from 0 to 600"},
        ErrorCase{"TypeAgainstAWavName",
                  {"{generic}", "{midi}", "{out.wav}", "--type", "flac"},
                  2,
                  "'{out.wav}' is named as a WAV file, but --type asks for flac; --type is for "
                  "'-' and names without .wav or .flac"},
        ErrorCase{"TypeAgainstAFlacName",
                  {"{generic}", "{midi}", "{out.flac}", "-t", "wav"},
                  2,
                  "'{out.flac}' is named as a FLAC file, but --type asks for wav; --type is for "
                  "'-' and names without .wav or .flac"},
        ErrorCase{"ShortRateOption",
                  {"{generic}", "{midi}", "{out.wav}", "-r100"},
                  2,
                  "bad value '100' for --rate: a whole number of hertz from 8000 to 384000, or "
                  "thousands ('96k')"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tbhost
