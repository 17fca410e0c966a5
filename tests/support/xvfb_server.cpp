/*
 * Runs Xvfb as a child process and learns its display number through a pipe that the child
 * inherits. Starting forks, executes the server and then reads the pipe until a whole line has
 * come, the pipe closes or the time is up. The process id is positive only while there is a child
 * left to stop, and both failed starts and the destructor rely on that to clean up through the
 * same stop.
 */
#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tbtest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kStartTimeout{20000};
constexpr std::chrono::milliseconds kStopTimeout{2000};
constexpr std::chrono::milliseconds kExitPollInterval{20};
constexpr int kExecFailed = 127;

// Reaps pid if it ends before the deadline; its wait status in *status.
bool reapBy(pid_t pid, Clock::time_point deadline, int* status) {
    for (;;) {
        const pid_t done = waitpid(pid, status, WNOHANG);
        // waitpid gives 0 while the child runs. An error other than an interruption means there is
        // nothing left to wait for, so it counts as ended too.
        if (done == pid || (done < 0 && errno != EINTR)) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kExitPollInterval);
    }
}

std::string systemError(const char* call) {
    return std::string(call) + ": " + std::strerror(errno);
}

}  // namespace

bool XvfbServer::start(std::string* error, int width, int height) {
    stop();
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        *error = systemError("pipe");
        return false;
    }
    // Everything the child needs is made before fork: only exec and a few
    // system calls are safe there.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(pipeEnds[1]);
    const char* const argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                                screen.c_str(), "-nolisten",  "tcp",      "-noreset", nullptr};
    pid = fork();
    if (pid < 0) {
        *error = systemError("fork");
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return false;
    }
    if (pid == 0) {
        close(pipeEnds[0]);
        // Quiet: Xvfb's log would fill the test output.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        execvp("Xvfb", const_cast<char* const*>(argv));
        // Reached only if exec failed. _exit skips the exit handlers and buffered output copied
        // from the test process.
        _exit(kExecFailed);
    }
    // The parent must give up its copy of the write end, or the read below would not see the end
    // of the pipe when Xvfb dies.
    close(pipeEnds[1]);

    // Xvfb writes the display number and a newline once it accepts clients.
    std::string number;
    std::string failure;
    const Clock::time_point deadline = Clock::now() + kStartTimeout;
    while (failure.empty() && (number.empty() || number.back() != '\n')) {
        // Worked out afresh each round, so interruptions and single bytes do not stretch the total
        // wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd reader{pipeEnds[0], POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&reader, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            failure = "Xvfb did not name its display within " +
                      std::to_string(kStartTimeout.count()) + " ms";
            break;
        }
        char c = 0;
        if (read(pipeEnds[0], &c, 1) == 1) {
            number += c;
            continue;
        }
        // The pipe closed before the newline: Xvfb is gone, or going.
        int status = 0;
        if (reapBy(pid, Clock::now() + kStopTimeout, &status)) {
            // Forgets the reaped child, so that stop() does not signal a process id the system may
            // have given to another process.
            pid = -1;
        }
        failure = pid < 0 && WIFEXITED(status) && WEXITSTATUS(status) == kExecFailed
                      ? "Xvfb is not installed (Debian package xvfb)"
                      : "Xvfb stopped before naming its display";
    }
    close(pipeEnds[0]);
    // A lone newline has size 1; the shortest usable answer is one digit and the newline.
    if (failure.empty() && number.size() < 2) {
        failure = "Xvfb named no display";
    }
    if (!failure.empty()) {
        stop();
        *error = failure;
        return false;
    }
    // Drops the newline: "99" and a newline become ":99".
    number.pop_back();
    name = ":" + number;
    return true;
}

// May be called repeatedly or before any start; without a child it just clears the name.
void XvfbServer::stop() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        if (!reapBy(pid, Clock::now() + kStopTimeout, &status)) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this wait needs no deadline.
            waitpid(pid, &status, 0);
        }
    }
    pid = -1;
    name.clear();
}

}  // namespace tbtest
