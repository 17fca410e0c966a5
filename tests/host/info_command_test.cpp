// tonebird-host info, run as a user runs it.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

struct CommandResult {
    int status;
    std::string output;  // standard output and standard error together
};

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

struct ErrorCase {
    const char* arguments;
    int status;
    const char* message;
};

std::ostream& operator<<(std::ostream& os, const ErrorCase& c) { return os << c.arguments; }

class InfoCommandErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(InfoCommandErrors, ClearMessage) {
    CommandResult r = run(GetParam().arguments);
    EXPECT_EQ(r.status, GetParam().status) << r.output;
    EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InfoCommandErrors,
    ::testing::Values(ErrorCase{"info /nonexistent/plugin.so", 1,
                                "cannot load plug-in library '/nonexistent/plugin.so'"},
                      ErrorCase{"info " TONEBIRD_HOST_PATH, 1, "cannot load plug-in library"},
                      ErrorCase{"info " NOT_A_PLUGIN_PATH, 1, "is not a VST 2 plug-in"},
                      ErrorCase{"info", 2, "usage: tonebird-host info PLUGIN"},
                      ErrorCase{"frobnicate", 2, "unknown command 'frobnicate'"}));

}  // namespace
