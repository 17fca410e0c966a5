// A program run by a test: its standard output and error collected, its end
// waited for within a limit.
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
    // and with setVariables ("NAME=value") added.
    bool start(const std::vector<std::string>& argv,
               const std::vector<std::string>& setVariables = {},
               const std::vector<std::string>& unsetVariables = {});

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

}  // namespace tbtest
