// Each probe in a child process made by fork: the host is single-threaded
// while it probes, and the child ends with _exit, running nothing of the
// host's or the plug-in's clean-up.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "plugin_probe.h"

namespace tbhost {

namespace {

// write may take only part of the text, so this goes on from where it stopped and retries after an
// interrupting signal. Any other error ends it silently: the parent then gets an incomplete
// answer, which decodeProbe refuses.
void sendAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t put = write(fd, data, left);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return;
        }
        data += put;
        left -= static_cast<std::size_t>(put);
    }
}

// What the plug-in prints goes nowhere: the host's own output stays its own.
void silenceOutput() {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
}

// Words a wait status for a child that gave no usable answer: signal 11 on Linux gives "crashed
// while probed (signal 11, Segmentation fault)".
std::string endingOf(int status) {
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        const char* name = strsignal(signal);
        return "crashed while probed (signal " + std::to_string(signal) +
               (name != nullptr ? std::string(", ") + name : std::string()) + ")";
    }
    return "ended while probed without an answer (exit status " +
           std::to_string(WEXITSTATUS(status)) + ")";
}

// The child probes and writes its answer to a pipe; the parent reads until the pipe ends or the
// time is up, then collects the child.
PluginProbe probeInChild(const std::string& path, int timeLimitMs) {
    PluginProbe probe;
    probe.path = path;
    int fds[2];
    if (pipe(fds) != 0) {
        probe.failure = std::string("cannot probe: ") + std::strerror(errno);
        return probe;
    }
    // Output still buffered would be copied into the child by fork and could be written twice.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        probe.failure = std::string("cannot probe: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return probe;
    }
    if (child == 0) {
        close(fds[0]);
        silenceOutput();
        // A plug-in that fails to load is an ordinary answer too, with its reason in the failure
        // line.
        sendAll(fds[1], encodeProbe(probeHere(path)));
        close(fds[1]);
        _exit(0);
    }
    // While the parent held this end open, read would not report the end of the pipe after the
    // child is gone.
    close(fds[1]);
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    bool timedOut = false;
    for (;;) {
        // Worked out anew each round, so the limit covers the whole probe and answers in small
        // pieces don't extend it.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd wait{fds[0], POLLIN, 0};
        int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // When poll runs out of time, the next round finds nothing left and sets timedOut.
        if (ready <= 0) {
            continue;
        }
        char buffer[4096];
        ssize_t got = read(fds[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // 0 is the end of the pipe: the child has closed it or died.
        if (got <= 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (timedOut) {
        // Without this the waitpid below would wait for a hung child for as long as it hangs.
        kill(child, SIGKILL);
    }
    int status = 0;
    // Runs on both paths, so no child is left as a zombie.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        char limit[32];
        std::snprintf(limit, sizeof(limit), "%.1f", timeLimitMs / 1000.0);
        probe.failure = std::string("did not answer within ") + limit + " s while probed (hangs)";
        return probe;
    }
    // A complete answer counts whatever the exit status; the status only explains a missing one.
    if (!decodeProbe(answer, &probe)) {
        probe.failure = endingOf(status);
    }
    return probe;
}

}  // namespace

std::vector<PluginProbe> probePlugins(const std::vector<std::string>& paths, int timeLimitMs) {
    std::vector<PluginProbe> probes;
    // One plug-in at a time, results in the order of paths: three that hang at 10 s each take
    // about 30 s.
    for (const std::string& path : paths) {
        probes.push_back(probeInChild(path, timeLimitMs));
    }
    return probes;
}

}  // namespace tbhost
