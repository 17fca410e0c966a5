// tonebird-host.exe under wine, against the Linux build's tonebird-host: the
// Windows host loads the Windows plug-in through LoadLibrary and sees exactly
// what the Linux host sees of the Linux plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows_build.h"

namespace tbwin {
namespace {

class WindowsHost : public ::testing::TestWithParam<WindowsBuild> {};

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST_P(WindowsHost, InfoMatchesTheLinuxBuildLineForLine) {
    CommandResult linux = runCommand({TONEBIRD_HOST_PATH, "info", TONEBIRD_PLUGIN_PATH});
    ASSERT_EQ(linux.status, 0) << linux.errors;
    CommandResult windows = runUnderWine(GetParam().host, {"info", windowsPath(GetParam().plugin)});
    ASSERT_EQ(windows.status, 0) << windows.errors << windows.output;

    std::vector<std::string> expected = textLines(linux.output);
    std::vector<std::string> actual = textLines(windows.output);
    ASSERT_GT(expected.size(), 40u);
    ASSERT_EQ(actual.size(), expected.size()) << windows.output;
    // The first line names the file, which differs.
    EXPECT_EQ(actual[0], "Plug-in: " + windowsPath(GetParam().plugin));
    for (size_t i = 1; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
    }
}

TEST_P(WindowsHost, BareFileNameIsLoadedFromTheCurrentFolder) {
    std::string name = fileNameOf(GetParam().plugin);
    CommandResult r = runUnderWine(GetParam().host, {"info", name}, folderOf(GetParam().plugin));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(textLines(r.output).at(0), "Plug-in: " + name);
    EXPECT_NE(r.output.find("Effect name: Tonebird"), std::string::npos) << r.output;
}

struct LoadError {
    const char* name;
    std::string plugin;   // as given on the command line
    std::string message;  // a part of the message on standard error
    bool systemReason;    // the system's reason follows the message
};

TEST_P(WindowsHost, LoadErrorsAreReportedWithTheSystemsReason) {
    const std::string script = windowsPath(TONEBIRD_RESOURCE_SCRIPT);
    const std::string host = windowsPath(GetParam().host);
    const std::vector<LoadError> cases = {
        {"missing file", "Z:/nonexistent/plugin.dll",
         "cannot load plug-in library 'Z:/nonexistent/plugin.dll': ", true},
        {"not a program file", script, "cannot load plug-in library '" + script + "': ", true},
        {"a system DLL", "C:/windows/system32/kernel32.dll",
         "'C:/windows/system32/kernel32.dll' is not a VST 2 plug-in: "
         "it exports neither VSTPluginMain nor main",
         false},
        {"a program", host, "'" + host + "' is not a VST 2 plug-in", false},
    };
    for (const LoadError& c : cases) {
        CommandResult r = runUnderWine(GetParam().host, {"info", c.plugin});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.errors.find("tonebird-host: " + c.message), std::string::npos)
            << c.name << ": " << r.errors;
        if (c.systemReason) {
            // The system's text follows the colon, with no %1 left in it.
            std::string line = textLines(r.errors).empty() ? "" : textLines(r.errors).back();
            EXPECT_GT(line.size(), ("tonebird-host: " + c.message).size()) << c.name;
            EXPECT_EQ(line.find("%1"), std::string::npos) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, WindowsHost, ::testing::ValuesIn(windowsBuilds()),
                         [](const auto& info) { return buildName(info.param); });

}  // namespace
}  // namespace tbwin
