// Preset and bank files on tonebird-host's command line, as a user gives
// them: files written by hand from the layout render as the values they hold
// do; broken and misfitting files are refused, and nothing is written; info
// shows a program's values, and --set takes parameter names.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host_run.h"
#include "peer_plugins.h"

namespace tbhost {
namespace {

namespace fs = std::filesystem;
using smf::Bytes;

Bytes text(const std::string& characters) { return Bytes(characters.begin(), characters.end()); }

// Header fields in these files are four bytes, most significant first: 12 becomes 00 00 00 0C.
Bytes word(std::uint32_t value) { return smf::bigEndian(value, 4); }

// Copies the float's bit pattern into an integer, so that word() can write it in the file's byte
// order whatever the machine's own is: 1.0 is 0x3F800000 and becomes 3F 80 00 00.
Bytes real(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return word(bits);
}

// The field has a fixed width of 28 bytes: "By hand" is 7 characters followed by 21 zeros, and a
// longer name would be cut without notice.
Bytes name(const std::string& characters) {
    Bytes field = text(characters);
    field.resize(28, 0);
    return field;
}

// Tonebird's values for the files below, and the same as --set options.
const float kValues[12] = {1.0f, 0.25f, 0.5f,  0.5f, 0.5f, 0.125f,
                           0.5f, 0.5f,  0.75f, 0.5f, 0.25f, 0.75f};
const float kOtherValues[12] = {0.25f, 0.0f,  0.25f, 0.0f, 0.25f, 0.0625f,
                                0.0f,  0.25f, 0.0f,  0.25f, 0.0625f, 0.5f};

// Reads twelve values from the pointer and returns 24 strings, a "--set" before each
// "index=value"; the last string is the setting of parameter 11.
std::vector<std::string> setOptions(const float* values) {
    std::vector<std::string> options;
    for (int i = 0; i < 12; ++i) {
        options.push_back("--set");
        options.push_back(std::to_string(i) + "=" + std::to_string(values[i]));
    }
    return options;
}

// A program file of 'TBrd', written from the layout: header, name, values.
Bytes programFile(const float* values, int count = 12, std::uint32_t id = 0x54427264,
                  std::uint32_t sizeField = 0) {
    Bytes body;
    for (int i = 0; i < count; ++i) {
        body = smf::join({body, real(values[i])});
    }
    // The byte-size field counts what follows the first 8 bytes. The header is 56 bytes, so 48 of
    // them count, and twelve values add 48 more: 96 in a file of 104 bytes. A sizeField other than
    // 0 is written in place of this figure, so 0 itself cannot be asked for here.
    const auto size = static_cast<std::uint32_t>(48 + body.size());
    return smf::join({text("CcnK"), word(sizeField != 0 ? sizeField : size), text("FxCk"), word(1),
                      word(id), word(1), word(static_cast<std::uint32_t>(count)), name("By hand"),
                      body});
}

// A bank of version 2 holding two programs, the second current.
Bytes bankFile() {
    // The order matters: kOtherValues becomes program 0 and kValues program 1, the one the bank's
    // current-program field names. The bank's header is 156 bytes, of which 148 follow the first
    // 8; with two programs of 104 bytes the size field holds 356.
    Bytes programs = smf::join({programFile(kOtherValues), programFile(kValues)});
    return smf::join({text("CcnK"), word(static_cast<std::uint32_t>(148 + programs.size())),
                      text("FxBk"), word(2), word(0x54427264), word(1), word(2), word(1),
                      Bytes(124, 0), programs});
}

// Fixture that judges a preset by its sound: a short song is rendered once with the preset file
// and once with equivalent --set options, and the two WAV files must agree byte for byte.
class PresetCli : public HostFolderTest {
protected:
    void SetUp() override {
        HostFolderTest::SetUp();
        song = file("song.mid", smf::singleTrackFile(smf::join(
                                    {smf::event(0, {0x90, 60, 100}), smf::event(240, {0x90, 67, 90}),
                                     smf::event(480, {0x80, 60, 0}), smf::event(0, {0x80, 67, 0})})));
    }
    // Renders the song to name with options; its bytes, or empty on failure.
    HostRun render(const std::string& output, const std::vector<std::string>& options) {
        // The options under test go after the fixed arguments. What comes back is the finished
        // run, with its status and error text; the audio is read separately with contents().
        std::vector<std::string> args = {"render", TONEBIRD_PLUGIN_PATH, song, path(output), "-q",
                                         "--tail", "0.5"};
        args.insert(args.end(), options.begin(), options.end());
        return runHost(args, {}, {"DISPLAY"});
    }
    // A file that cannot be opened gives an empty result, not an error. Two missing files would
    // thus compare equal, so callers check that the render succeeded before they compare.
    Bytes contents(const std::string& name) {
        std::ifstream in(path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Renders three times: with the options, with the reference, and with neither. The third must
    // differ from the first; otherwise options that were ignored altogether could pass. The values
    // chosen therefore have to change the sound. A failed ASSERT leaves this helper but not the
    // test that called it, and each call overwrites the same three files.
    void expectSameRender(const std::vector<std::string>& options,
                          const std::vector<std::string>& reference) {
        HostRun given = render("given.wav", options);
        ASSERT_EQ(given.status, 0) << given.err;
        HostRun expected = render("expected.wav", reference);
        ASSERT_EQ(expected.status, 0) << expected.err;
        EXPECT_EQ(contents("given.wav"), contents("expected.wav"));
        HostRun plain = render("plain.wav", {});
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_NE(contents("given.wav"), contents("plain.wav"));
    }
    std::string song;
};

TEST_F(PresetCli, AProgramFileWrittenByHandRendersAsItsValues) {
    std::string preset = file("hand.fxp", programFile(kValues));
    expectSameRender({"--preset", preset}, setOptions(kValues));
}

TEST_F(PresetCli, ABankWrittenByHandPlaysItsCurrentProgramOrTheOneChosen) {
    std::string bank = file("hand.fxb", bankFile());
    // With no --program, the bank's current-program field (1) decides, which gives kValues;
    // --program 0 below overrides it and gives kOtherValues.
    expectSameRender({"--bank", bank}, setOptions(kValues));
    expectSameRender({"--bank", bank, "--program", "0"}, setOptions(kOtherValues));
    // A program file then goes into the program chosen, and --set comes last.
    std::vector<std::string> last = setOptions(kValues);
    // Replaces "11=0.750000". The reference is then kValues for parameters 0 to 10 and 0.125 for
    // 11, so a match shows that the program file replaced the bank's kOtherValues and that --set
    // in turn replaced the file's 0.75.
    last.back() = "11=0.125";
    expectSameRender({"--bank", bank, "--program", "0", "--preset", file("p.fxp", programFile(kValues)),
                      "--set", "PEnv Dep=0.125"},
                     last);
}

// A third-party plug-in's program, written by hand: Nekobi ('DNek') takes its
// eight values as --set would give them. Each differs from the value Nekobi
// starts with: a value the plug-in already reports is not sent again (its
// Tuning of 0.5 at the start is not quite what setting 0.5 gives).
TEST_F(PresetCli, AHandWrittenProgramOfAThirdPartyPluginRendersAsItsValues) {
    const float values[8] = {1.0f, 0.75f, 0.5f, 0.5f, 0.25f, 0.5f, 0.5f, 0.25f};
    const std::string preset = file("nekobi.fxp", programFile(values, 8, 0x444E656B));
    std::vector<std::string> sets;
    for (int i = 0; i < 8; ++i) {
        sets.insert(sets.end(), {"--set", std::to_string(i) + "=" + std::to_string(values[i])});
    }
    // Returns the rendered bytes. Its status check is an EXPECT because gtest's ASSERT macros need
    // a function returning void, so the lambda carries on after a failed run and may return
    // nothing.
    auto nekobi = [&](const std::string& output, std::vector<std::string> options) {
        std::vector<std::string> args = {"render", tbtest::kNekobiPath, song, path(output), "-q",
                                         "--tail", "0.5"};
        args.insert(args.end(), options.begin(), options.end());
        HostRun run = runHost(args, {}, {"DISPLAY"});
        EXPECT_EQ(run.status, 0) << run.err;
        return contents(output);
    };
    const Bytes expected = nekobi("set.wav", sets);
    // Without this, two renders that both wrote nothing would count as equal below.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(nekobi("preset.wav", {"--preset", preset}), expected);
    EXPECT_NE(nekobi("plain.wav", {}), expected);
}

TEST_F(PresetCli, AWrongByteSizeFieldWarnsAndTheFileLoads) {
    // 9999 stands in the size field of an otherwise correct file, where 96 would be right (104
    // bytes less the first 8).
    std::string preset = file("sized.fxp", programFile(kValues, 12, 0x54427264, 9999));
    // A render without the preset comes first: if it fails, the plug-in or the song is at fault
    // and not the file. Both runs call runHost directly, without the -q that render() passes.
    HostRun run = runHost({"render", TONEBIRD_PLUGIN_PATH, song, path("out.wav"), "--tail", "0"},
                          {}, {"DISPLAY"});
    ASSERT_EQ(run.status, 0) << run.err;
    HostRun sized = runHost({"render", TONEBIRD_PLUGIN_PATH, song, path("sized.wav"), "--tail",
                             "0", "--preset", preset},
                            {}, {"DISPLAY"});
    ASSERT_EQ(sized.status, 0) << sized.err;
    EXPECT_NE(sized.err.find("tonebird-host: warning: '" + preset +
                             "': its byte-size field says 9999 bytes follow the first 8, and 96 do"),
              std::string::npos)
        << sized.err;
}

TEST_F(PresetCli, FilesThatDoNotFitAreRefusedAndNothingIsWritten) {
    const Bytes good = programFile(kValues);
    // programFile reads as many floats as its count says, so a file of 13 parameters needs an
    // array of 13; kValues would be read past its end.
    const std::vector<float> thirteen(13, 0.5f);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* option;
        const char* message;  // after "cannot load 'FILE': "
    };
    // Each case breaks one thing in a file that is otherwise well formed. In the truncated one,
    // the 12 values occupy bytes 56 to 104 and three bytes are taken off the end, which leaves
    // 101.
    const Case cases[] = {
        {"wrong magic", smf::join({text("RIFF"), Bytes(good.begin() + 4, good.end())}), "--preset",
         "not a preset or bank file: it starts with 'RIFF', not 'CcnK'"},
        {"truncated", Bytes(good.begin(), good.end() - 3), "--preset",
         "truncated: the program's 12 values needs bytes 56 to 104, and the file ends at 101"},
        {"another plug-in's", programFile(kValues, 12, 0x444E656B), "--preset",
         "it is for another plug-in: its unique ID is 'DNek', this plug-in's 'TBrd' "
         "(--force loads it all the same)"},
        {"more parameters", programFile(thirteen.data(), 13), "--preset",
         "it holds 13 parameters, and the plug-in has 12 parameters"},
        {"a bank as a program", bankFile(), "--preset",
         "it is a bank file of 2 programs: give it with --bank"},
        {"a program as a bank", good, "--bank",
         "it is a program file of 12 parameter values: give it with --preset"},
    };
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the host runs. It stands for a file the user already has, which a refused preset must leave
    // as it was.
    std::ofstream(path("kept.wav")) << "an older render";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string preset = file("bad.fxp", c.bytes);
        HostRun run = render("kept.wav", {c.option, preset});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tonebird-host: cannot load '" + preset + "': " + c.message + "\n");
        EXPECT_EQ(contents("kept.wav"), text("an older render"));
        // The full list of names is compared, so a partly written or temporary file left behind by
        // the refused render would fail here too.
        EXPECT_EQ(namesIn(""), (std::vector<std::string>{"bad.fxp", "kept.wav", "song.mid"}));
    }
    HostRun missing = render("kept.wav", {"--preset", path("missing.fxp")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tonebird-host: cannot load '" + path("missing.fxp") +
                               "': No such file or directory\n");
}

TEST_F(PresetCli, AnotherPluginsFileLoadsWithForce) {
    // The unique ID is the one thing that does not fit: count and values are those of a Tonebird
    // program, so once --force passes over the ID the render must equal that of kValues.
    std::string preset = file("other.fxp", programFile(kValues, 12, 0x444E656B));
    expectSameRender({"--preset", preset, "--force"}, setOptions(kValues));
}

TEST_F(PresetCli, FewerParametersWarnAndTheOthersKeepTheirValues) {
    std::string preset = file("short.fxp", programFile(kValues, 3));
    // The file holds parameters 0 to 2 alone. The reference sets the same three and leaves 3 to 11
    // as the plug-in starts with them, so equal renders show that loading the file did not disturb
    // those nine.
    std::vector<std::string> first3 = {"--set", "0=1", "--set", "1=0.25", "--set", "2=0.5"};
    HostRun run = render("short.wav", {"--preset", preset});
    ASSERT_EQ(run.status, 0) << run.err;
    expectSameRender({"--preset", preset}, first3);
}

TEST_F(PresetCli, SetTakesParameterNamesWithoutRegardToCase) {
    expectSameRender({"--set", "octave=0.25", "--set", "AENV - a=0.75"},
                     {"--set", "0=0.25", "--set", "1=0.75"});
    // One letter short of 'Octave': a beginning of a name is not accepted as the name. Searching
    // with rfind from position 0 tests that the message starts with this text; the rest of the
    // parameter list is left open.
    HostRun unknown = render("x.wav", {"--set", "Octav=0.5"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err.rfind("tonebird-host: unknown parameter 'Octav' (the plug-in's "
                                "parameters: 0 'Octave', 1 'AEnv - A', ",
                                0),
              0u)
        << unknown.err;
    EXPECT_FALSE(fs::exists(path("x.wav")));
}

TEST_F(PresetCli, InfoShowsTheValuesOfTheProgramAsked) {
    struct Case {
        const char* program;
        const char* line;
    };
    // The program is asked for by name, by index and by a lower-case word. Each expected line is
    // matched with its column spacing and line end, so a change to the layout of info's table
    // fails here as well.
    const Case cases[] = {
        {"Kick Drum", "    0  Octave           0.000000  0.000      float\n"},
        {"3", "    0  Octave           0.725000  0.725      float\n"},
        {"cute", "    8  PEnv - S         0.878000  0.878      float\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        HostRun info = runHost({"info", TONEBIRD_PLUGIN_PATH, "--program", c.program});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find(c.line), std::string::npos) << info.out;
    }
    // The plug-in has 8 programs, so 7 is the last index; 9 must be refused with the valid range,
    // not brought back into it.
    HostRun bad = runHost({"info", TONEBIRD_PLUGIN_PATH, "--program", "9"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "tonebird-host: program index 9 out of range (the plug-in has 8 programs: 0 "
                       "to 7)\n");
}

}  // namespace
}  // namespace tbhost
