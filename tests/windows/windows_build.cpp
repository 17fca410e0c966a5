/*
 * Runs the tests' programs and turns what they print into comparable text. A run under wine is an
 * ordinary child process: "wine" goes in front of the program, and the session's environment, read
 * afresh for each run, is added. Both kinds of run end in the same CommandResult, so a test can
 * compare them directly.
 */
#include "windows_build.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"

namespace tbwin {

std::string buildName(const WindowsBuild& build) { return build.target; }

CommandResult runCommand(const std::vector<std::string>& argv, const std::string& folder) {
    const tbtest::ProgramResult r = tbtest::runProgram(argv, {}, folder);
    return CommandResult{r.status, r.out, r.err};
}

std::string wineDisplay() {
    // A missing file is no error here: getline then leaves the name empty, which callers take as
    // no session.
    std::ifstream file(std::string(TONEBIRD_WINE_SESSION) + "/display");
    std::string name;
    std::getline(file, name);
    return name;
}

std::vector<std::string> wineEnvironment() {
    // The empty value after "=" disables both DLLs, so wine does not offer to install Mono or
    // Gecko.
    return {std::string("WINEPREFIX=") + TONEBIRD_WINEPREFIX, "WINEDEBUG=-all",
            "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY=" + wineDisplay()};
}

std::vector<std::string> wineUnsetVariables() {
    return {"WINEARCH", "WINESERVER", "WINELOADER", "WINEDLLPATH"};
}

CommandResult runUnderWine(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& folder) {
    std::vector<std::string> argv{"wine", program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const tbtest::ProgramResult r = tbtest::runProgram(argv, wineEnvironment(), folder,
                                                       tbtest::kProgramLimitMs, wineUnsetVariables());
    return CommandResult{r.status, r.out, r.err};
}

std::string folderListing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so listings compare equal only once sorted.
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names) {
        listing += name + "\n";
    }
    return listing;
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

// Needs an absolute path: "/tmp/a" becomes "Z:/tmp/a", while "a" would give "Z:a", relative to the
// drive's current folder.
std::string windowsPath(const std::string& linuxPath) { return "Z:" + linuxPath; }

std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    // Drops each CR, wherever it stands, and keeps empty lines: "a\r\n\r\nb" gives "a", "", "b".
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    // Keeps an unterminated last line; a final line end adds no empty one.
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tbwin
