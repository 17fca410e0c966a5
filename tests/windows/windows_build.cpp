#include "windows_build.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tbwin {

std::string buildName(const WindowsBuild& build) { return build.target; }

std::string shellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

CommandResult runCommand(const std::string& commandLine) {
    CommandResult result;
    char errorsPath[] = "/tmp/tonebird-command-XXXXXX";
    int errorsFile = mkstemp(errorsPath);
    if (errorsFile < 0) {
        result.errors = "cannot make a temporary file";
        return result;
    }
    close(errorsFile);
    std::string command = "(" + commandLine + ") 2>" + shellQuoted(errorsPath);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe != nullptr) {
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
            result.output.append(buffer.data(), n);
        }
        int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ifstream errors(errorsPath, std::ios::binary);
    std::ostringstream text;
    text << errors.rdbuf();
    result.errors = text.str();
    std::remove(errorsPath);
    return result;
}

std::string wineDisplay() {
    std::ifstream file(std::string(TONEBIRD_WINE_SESSION) + "/display");
    std::string name;
    std::getline(file, name);
    return name;
}

std::vector<std::string> wineEnvironment() {
    return {std::string("WINEPREFIX=") + TONEBIRD_WINEPREFIX, "WINEDEBUG=-all",
            "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY=" + wineDisplay()};
}

CommandResult runUnderWine(const std::string& program, const std::string& arguments,
                           const std::string& folder) {
    std::string command;
    if (!folder.empty()) {
        command += "cd " + shellQuoted(folder) + " && ";
    }
    command += "env";
    for (const std::string& variable : wineEnvironment()) {
        command += " " + shellQuoted(variable);
    }
    command += " wine " + shellQuoted(program) + " " + arguments;
    return runCommand(command);
}

std::string windowsPath(const std::string& linuxPath) { return "Z:" + linuxPath; }

std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tbwin
