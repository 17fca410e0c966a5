// The Windows cross builds under test, and running their programs under wine
// beside the Linux build's.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tbwin {

struct WindowsBuild {
    std::string target;  // i686 or x86_64
    std::string triple;  // the mingw-w64 target, prefix of its binutils
    std::string plugin;  // tonebird.dll
    std::string host;    // tonebird-host.exe
};

inline std::ostream& operator<<(std::ostream& os, const WindowsBuild& build) {
    return os << build.target;
}

// Every build named in TONEBIRD_WINDOWS_BUILDS when the tests were configured.
const std::vector<WindowsBuild>& windowsBuilds();

// For test names: "i686", "x86_64".
std::string buildName(const WindowsBuild& build);

struct CommandResult {
    int status = -1;     // exit status, -1 when the program did not end normally in time
    std::string output;  // standard output, line ends as written
    std::string errors;  // standard error
};

// Runs a program (argv[0] searched in PATH) to its end, in folder (the current
// one when empty), within the tests' limit for a program.
CommandResult runCommand(const std::vector<std::string>& argv, const std::string& folder = "");

// The X display of the tests' wine session (":N"), "" when it is not running.
std::string wineDisplay();

// The environment a Windows program runs in under wine: the test prefix and
// the session's display, wine's own messages off.
std::vector<std::string> wineEnvironment();
// The user's wine settings a Windows program under test runs without (another
// architecture, server or loader than the session's).
std::vector<std::string> wineUnsetVariables();

// Runs a Windows program under wine in the test session, from the given
// folder (the current one when empty).
CommandResult runUnderWine(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& folder = "");

// A Linux path as a Windows program sees it (wine maps drive Z: to /).
std::string windowsPath(const std::string& linuxPath);

// The names in a folder, sorted, one a line.
std::string folderListing(const std::string& folder);

// The words of a text separated by spaces.
std::vector<std::string> wordsOf(const std::string& text);

// The lines of a text, with Windows line ends taken as plain ones.
std::vector<std::string> textLines(const std::string& text);

}  // namespace tbwin
