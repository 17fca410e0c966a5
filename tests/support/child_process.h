// A program run by a test: its standard output and error collected, its end
// waited for within a limit. The tests' one way to run a program.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace tbtest {

class ChildProcess {
public:
    ChildProcess() = default;
    // A process still running is killed.
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs argv[0] (searched in PATH) with the environment less unsetVariables
    // and with setVariables ("NAME=value") added, in folder (the current one
    // when empty). Its standard input is empty.
    bool start(const std::vector<std::string>& argv,
               const std::vector<std::string>& setVariables = {},
               const std::vector<std::string>& unsetVariables = {}, const std::string& folder = "");

    // Collects output until the process ends or milliseconds pass; true if it ended.
    bool waitForExit(int milliseconds);
    // Collects output until condition(out, err) holds, the process ends, or
    // milliseconds pass; true if the condition held.
    bool waitForOutput(const std::function<bool(const std::string&, const std::string&)>& condition,
                       int milliseconds);
    void sendSignal(int signal);

    bool running() const { return pid > 0; }
    // The exit code once ended normally; -1 while running or after a signal.
    int exitCode() const { return code; }

    std::string out;
    std::string err;

private:
    // Reads what is there within milliseconds; reaps the process once both
    // streams closed.
    void collect(int milliseconds);

    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    int code = -1;
};

// How a program run by runProgram ended, and what it printed.
struct ProgramResult {
    int status = -1;  // exit code; -1 after a signal or when killed at the limit
    std::string out;
    std::string err;

    // The lines written to standard error.
    std::vector<std::string> errLines() const;
};

// A program's time to end, unless its test says otherwise.
constexpr int kProgramLimitMs = 120000;

// Runs argv to its end (as ChildProcess::start), at most milliseconds: a
// program still running then is killed and its result says so in err.
ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::vector<std::string>& setVariables = {},
                         const std::string& folder = "", int milliseconds = kProgramLimitMs,
                         const std::vector<std::string>& unsetVariables = {});

}  // namespace tbtest
