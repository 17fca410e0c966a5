// tonebird-host info, run as a user runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "peer_plugins.h"
#include "smf_bytes.h"
#include "xvfb_fixture.h"

namespace {

// Runs the host's info command on a real plug-in and on bad input, and checks the exit status and
// the printed text. run splits one argument string into words, starts the binary through
// tbtest::runProgram and packs the outcome into a CommandResult. The error cases are rows of a
// parameter table that go through the same run.
struct CommandResult {
    int status;
    std::string output;  // standard output and standard error together
};

// Splitting is on whitespace alone, without quoting, so a path used here must not contain spaces.
CommandResult run(const std::string& arguments) {
    std::vector<std::string> words{TONEBIRD_HOST_PATH};
    std::istringstream stream(arguments);
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    const tbtest::ProgramResult r = tbtest::runProgram(words);
    return CommandResult{r.status, r.out + r.err};
}

TEST(InfoCommand, ShowsWhatAHostSees) {
    CommandResult r = run(std::string("info ") + TONEBIRD_PLUGIN_PATH);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line :
         {"Effect name: Tonebird\n", "Vendor: Korvane\n", "Product: Korvane Tonebird\n",
          "Unique id: 'TBrd' (0x54427264)\n", "Category: 1 (Effect)\n", "Inputs: 0\n",
          "Outputs: 2\n", "0: \"Tonebird Left Output 1\" active stereo\n",
          "receiveVstTimeInfo     1\n", "bypass                 -1\n", "Programs: 8 (current 0)\n",
          "    6  Kick Drum\n", "Editor: 285 x 247\n",
          "   11  PEnv Dep         1.000000  1.000      float\n"}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << "missing: " << line << r.output;
    }
}

// Pins are asked for below numInputs and numOutputs only: an instrument
// without inputs shows none.
TEST(InfoCommand, ListsThePinsThePluginHasAndNoOthers) {
    CommandResult r = run(std::string("info ") + TONEBIRD_PLUGIN_PATH);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Inputs: 0\nOutputs: 2\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Input pins:\n  (none)\nOutput pins:\n"
                            "  0: \"Tonebird Left Output 1\" active stereo\n"
                            "  1: \"Tonebird Right Output 1\" active stereo\ncanDo:\n"),
              std::string::npos)
        << r.output;
}

// Debian's amsynth answers effGetProgramNameIndexed with nothing for its
// thousands of programs: their names come from effGetProgramName, runs without a
// name take one line, and a message lists a few and counts the rest.
// amsynth opens its GTK toolkit as it is asked for its editor's size, and
// ends the process without a display: a private Xvfb gives it one.
class InfoOnDisplay : public tbtest::XvfbFixture<> {};

TEST_F(InfoOnDisplay, ProgramsWithoutIndexedNamesAreNamedAndLongListsCut) {
    constexpr const char* kAmsynth = "/usr/lib/vst/amsynth_vst.so";
    TBTEST_NEED_PEER_PLUGIN(kAmsynth);
    // A home of its own (amsynth keeps its banks there); amsynth's own leaks
    // are not the host's.
    std::string home = (std::filesystem::temp_directory_path() /
                        ("info_amsynth_" + std::to_string(getpid())))
                           .string();
    std::filesystem::create_directories(home + "/.local/share");  // amsynth makes only its own
    const std::vector<std::string> environment = {"HOME=" + home, "ASAN_OPTIONS=detect_leaks=0",
                                                  "DISPLAY=" + displayName()};
    tbtest::ProgramResult info =
        tbtest::runProgram({TONEBIRD_HOST_PATH, "info", kAmsynth}, environment);
    ASSERT_EQ(info.status, 0) << info.err;
    std::size_t start = info.out.find("Programs: ");
    std::size_t end = info.out.find("Parameters: ");
    ASSERT_NE(start, std::string::npos) << info.out.substr(0, 2000);
    ASSERT_NE(end, std::string::npos);
    std::string programs = info.out.substr(start, end - start);
    EXPECT_NE(programs.find("    0  Derren 1\n"), std::string::npos) << programs.substr(0, 500);
    EXPECT_EQ(programs.find("  (no name)\n    "), std::string::npos) << "runs take one line";
    // The message of a bad --program: one line, ten names, the rest counted.
    const std::string song = home + "/song.mid";
    smf::Bytes bytes = smf::singleTrackFile(
        smf::join({smf::event(0, {0x90, 60, 100}), smf::event(480, {0x80, 60, 0})}));
    std::ofstream(song, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    tbtest::ProgramResult render = tbtest::runProgram(
        {TONEBIRD_HOST_PATH, "render", kAmsynth, song, home + "/x.wav", "--program", "Foo"},
        environment);
    EXPECT_EQ(render.status, 1);
    std::vector<std::string> lines = render.errLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.size(), 1u) << render.err;
    EXPECT_LT(lines[0].size(), 600u) << lines[0];
    EXPECT_NE(lines[0].find("unknown program 'Foo' (the plug-in's programs: 'Derren 1', "),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(" more"), std::string::npos) << lines[0];
    std::filesystem::remove_all(home);
}

struct ErrorCase {
    const char* arguments;
    int status;
    const char* message;
};

// googletest prints the parameter with this operator, so a failing case shows its command line.
std::ostream& operator<<(std::ostream& os, const ErrorCase& c) { return os << c.arguments; }

class InfoCommandErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(InfoCommandErrors, ClearMessage) {
    CommandResult r = run(GetParam().arguments);
    EXPECT_EQ(r.status, GetParam().status) << r.output;
    EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
}

// Status 1 goes with a file that cannot be used as a plug-in, 2 with a wrong command line. The
// path macros must be string literals, as they are joined to "info " by the compiler.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoCommandErrors,
    ::testing::Values(ErrorCase{"info /nonexistent/plugin.so", 1,
                                "cannot load plug-in library '/nonexistent/plugin.so'"},
                      ErrorCase{"info " TONEBIRD_HOST_PATH, 1, "cannot load plug-in library"},
                      ErrorCase{"info " NOT_A_PLUGIN_PATH, 1, "is not a VST 2 plug-in"},
                      ErrorCase{"info", 2, "usage: tonebird-host info PLUGIN"},
                      ErrorCase{"frobnicate", 2, "unknown command 'frobnicate'"}));

}  // namespace
