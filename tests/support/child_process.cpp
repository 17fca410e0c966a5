/*
 * Runs a program as a child process and gathers its standard output and error through two pipes.
 * Starting it forks and leaves the parent holding the read ends; the waiting methods then call
 * collect() in a loop until a deadline passes. Only collect() reads the pipes and records the exit
 * code, so the child's end is noticed only while someone waits. A positive pid means a child not
 * yet reaped, and the destructor kills such a child.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace tbtest {

namespace {

using Clock = std::chrono::steady_clock;

// Cut to whole milliseconds and never negative, because poll() takes a negative timeout as "wait
// forever".
int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

ChildProcess::~ChildProcess() {
    // The guard matters: kill() with -1, the value pid has after reaping or a failed fork, would
    // signal every process it may.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (outFd >= 0) close(outFd);
    if (errFd >= 0) close(errFd);
}

bool ChildProcess::start(const std::vector<std::string>& argv,
                         const std::vector<std::string>& setVariables,
                         const std::vector<std::string>& unsetVariables,
                         const std::string& folder) {
    int outPipe[2];
    int errPipe[2];
    if (argv.empty() || pipe(outPipe) != 0) {
        return false;
    }
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return false;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        // Unset comes first, so a name in both lists ends up set.
        for (const std::string& name : unsetVariables) {
            unsetenv(name.c_str());
        }
        for (const std::string& variable : setVariables) {
            putenv(const_cast<char*>(variable.c_str()));
        }
        if (!folder.empty() && chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        const int empty = open("/dev/null", O_RDONLY);
        if (empty >= 0) {
            dup2(empty, STDIN_FILENO);
            close(empty);
        }
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        // Returns only on failure. The parent's start() has still answered true by then; the
        // failure shows as exit code 127, or 126 for the folder.
        execvp(args[0], args.data());
        _exit(127);
    }
    // While the parent held a write end, read() would never report end of file and collect() would
    // never reap the child.
    close(outPipe[1]);
    close(errPipe[1]);
    outFd = outPipe[0];
    errFd = errPipe[0];
    if (pid < 0) {
        return false;
    }
    return true;
}

void ChildProcess::collect(int milliseconds) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    if (outFd < 0 && errFd < 0) {
        return;
    }
    // A timeout and an interrupted poll() both end here; the callers loop with the time left.
    if (poll(fds, 2, milliseconds) <= 0) {
        return;
    }
    char buffer[4096];
    int* streams[2] = {&outFd, &errFd};
    std::string* texts[2] = {&out, &err};
    for (int i = 0; i < 2; ++i) {
        // A closed, drained pipe may report POLLHUP without POLLIN, and read() must still run to
        // see the end. Each call takes at most 4096 bytes a stream, so 10000 bytes need at least
        // three.
        if (*streams[i] >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t got = read(*streams[i], buffer, sizeof(buffer));
            if (got > 0) {
                texts[i]->append(buffer, static_cast<size_t>(got));
            } else {
                close(*streams[i]);
                *streams[i] = -1;
            }
        }
    }
    if (outFd < 0 && errFd < 0 && pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        // A child ended by a signal has no exit status and gets -1.
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
}

bool ChildProcess::waitForExit(int milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (pid > 0 && remainingMs(deadline) > 0) {
        collect(remainingMs(deadline));
    }
    return pid <= 0;
}

bool ChildProcess::waitForOutput(
    const std::function<bool(const std::string&, const std::string&)>& condition,
    int milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    // Tested before pid, so output that came with the child's end still counts.
    while (!condition(out, err)) {
        if (pid <= 0 || remainingMs(deadline) == 0) {
            return false;
        }
        collect(remainingMs(deadline));
    }
    return true;
}

void ChildProcess::sendSignal(int signal) {
    if (pid > 0) {
        kill(pid, signal);
    }
}

std::vector<std::string> ProgramResult::errLines() const {
    std::vector<std::string> lines;
    std::istringstream stream(err);
    // A final newline adds no empty line: "a\nb\n" gives two.
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::vector<std::string>& setVariables, const std::string& folder,
                         int milliseconds, const std::vector<std::string>& unsetVariables) {
    ProgramResult result;
    ChildProcess program;
    if (!program.start(argv, setVariables, unsetVariables, folder)) {
        result.err = "could not start " + (argv.empty() ? std::string("nothing") : argv[0]);
        return result;
    }
    const bool ended = program.waitForExit(milliseconds);
    result.out = program.out;
    result.err = program.err;
    if (!ended) {
        result.err += "\n[killed: still running after " + std::to_string(milliseconds) + " ms]";
        return result;  // the ChildProcess kills it on leaving
    }
    result.status = program.exitCode();
    return result;
}

}  // namespace tbtest
