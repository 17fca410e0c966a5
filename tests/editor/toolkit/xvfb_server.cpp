/*
 * Runs Xvfb as a child process and learns its display number through a pipe. The child becomes
 * Xvfb with the pipe's write end named on its command line, while the parent reads the other end
 * byte by byte until a newline, a closed pipe or the deadline. The process id is the state that
 * starting and stopping share: above 0 it means a child still to be ended and reaped, and -1 means
 * there is nothing to do. A start that fails after the fork therefore goes through the same stop
 * as the destructor.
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
#include <vector>

namespace {

// Exit status by which the child tells the parent that exec failed, so a missing program gets its
// own message.
constexpr int kExecFailed = 127;

}  // namespace

XvfbServer::~XvfbServer() { stop(); }

bool XvfbServer::start(int width, int height, int timeoutMs, std::string& error) {
    int fds[2];
    if (pipe(fds) != 0) {
        error = "pipe: " + std::string(std::strerror(errno));
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    pid = fork();
    if (pid < 0) {
        error = "fork: " + std::string(std::strerror(errno));
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        // Quiet: Xvfb's log would fill the test output.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        std::vector<const char*> args = {"Xvfb",     "-displayfd",   fd.c_str(),  "-screen",
                                         "0",        screen.c_str(), "-nolisten", "tcp",
                                         "-noreset", nullptr};
        execvp("Xvfb", const_cast<char* const*>(args.data()));
        // Reached only if exec failed. _exit skips the exit handlers and stdio buffers copied from
        // the test process, which exit would run and flush a second time.
        _exit(kExecFailed);
    }
    // While the parent held its own copy of the write end, a dead Xvfb would never show as end of
    // file, only as a timeout.
    close(fds[1]);

    // Xvfb writes the display number and a newline once it accepts clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (number.empty() || number.back() != '\n') {
        // Recomputed for each byte, so a slow writer can't stretch the total wait past timeoutMs.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd waitFor{fds[0], POLLIN, 0};
        if (left <= 0 || poll(&waitFor, 1, static_cast<int>(left)) <= 0) {
            error = "Xvfb did not name its display in time";
            break;
        }
        char c;
        if (read(fds[0], &c, 1) != 1) {
            int status = 0;
            // The pipe can close before the child has fully ended. Then this doesn't reap it, the
            // general message is used, and stop below does the reaping.
            const bool ended = waitpid(pid, &status, WNOHANG) == pid;
            error = ended && WIFEXITED(status) && WEXITSTATUS(status) == kExecFailed
                        ? "Xvfb is not installed (Debian package xvfb)"
                        : "Xvfb stopped before naming its display";
            if (ended) {
                // Already reaped, so the system may reuse the id; -1 keeps stop from signalling a
                // stranger.
                pid = -1;
            }
            break;
        }
        number += c;
    }
    close(fds[0]);
    // Without the newline the digits may be incomplete: "1" could be the start of "12".
    if (number.empty() || number.back() != '\n') {
        stop();
        return false;
    }
    number.pop_back();
    name = ":" + number;
    return true;
}

void XvfbServer::stop() {
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    // Give it a moment to go, then make sure.
    for (int i = 0; i < 100; ++i) {
        // Both the check and the reaping; 100 rounds of 20 ms give about two seconds before
        // SIGKILL.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}
