#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tbtest {

namespace {

constexpr int kStartTimeoutMs = 20000;

}  // namespace

bool XvfbServer::start(std::string* error, int width, int height) {
    stop();
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        *error = "cannot make a pipe for Xvfb";
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(pipeEnds[1]);
    pid = fork();
    if (pid == 0) {
        // Xvfb writes the display number it chose to the pipe once it listens.
        close(pipeEnds[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        *error = "cannot fork for Xvfb";
        return false;
    }
    std::string number;
    pollfd reader{pipeEnds[0], POLLIN, 0};
    bool done = false;
    while (!done && poll(&reader, 1, kStartTimeoutMs) > 0) {
        char c = 0;
        if (read(pipeEnds[0], &c, 1) != 1 || c == '\n') {
            done = true;
        } else {
            number += c;
        }
    }
    close(pipeEnds[0]);
    if (number.empty()) {
        stop();
        *error = "Xvfb did not start (is the Debian package xvfb installed?)";
        return false;
    }
    name = ":" + number;
    return true;
}

void XvfbServer::stop() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    pid = -1;
    name.clear();
}

}  // namespace tbtest
