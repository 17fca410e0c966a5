// The wine session the Windows tests run in is theirs alone: a prefix of this
// build tree's own (never one shared with other trees or users, whose
// wineserver and contents would be shared too), and the user's wine settings
// do not reach the programs under test.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "windows_build.h"

namespace tbwin {
namespace {

TEST(WineSession, RunsInAPrefixOfThisBuildTreesOwn) {
    const std::string prefix = TONEBIRD_WINEPREFIX;
    const std::string tree = std::string(TONEBIRD_TEST_BUILD_DIR) + "/";
    EXPECT_EQ(prefix.compare(0, tree.size(), tree), 0) << prefix << " lies outside " << tree;
    // Made by the session, which marks it when wine has finished making it.
    EXPECT_TRUE(std::filesystem::exists(prefix + "/.tonebird-ready")) << prefix;
    EXPECT_TRUE(std::filesystem::exists(prefix + "/system.reg")) << prefix;
}

// Sets the user's wine settings in the tests' own environment, as a user's
// shell may have them, for one test.
class UsersWineSettings : public ::testing::TestWithParam<WindowsBuild> {
protected:
    void SetUp() override {
        for (const std::string& name : wineUnsetVariables()) {
            const char* value = getenv(name.c_str());
            saved.emplace_back(name, value != nullptr ? value : "");
            had.push_back(value != nullptr);
        }
        setenv("WINEARCH", "win32", 1);
        setenv("WINELOADER", "/nonexistent/wine", 1);
        setenv("WINEDLLPATH", "/nonexistent", 1);
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved.size(); ++i) {
            if (had[i]) {
                setenv(saved[i].first.c_str(), saved[i].second.c_str(), 1);
            } else {
                unsetenv(saved[i].first.c_str());
            }
        }
    }

    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<bool> had;
};

TEST_P(UsersWineSettings, LeaveTheProgramsUnderTestRunning) {
    CommandResult r = runUnderWine(GetParam().host, {"info", windowsPath(GetParam().plugin)});
    EXPECT_EQ(r.status, 0) << r.errors << r.output;
    EXPECT_NE(r.output.find("Effect name: Tonebird"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Builds, UsersWineSettings, ::testing::ValuesIn(windowsBuilds()),
                         [](const auto& info) { return buildName(info.param); });

}  // namespace
}  // namespace tbwin
