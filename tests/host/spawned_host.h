// tonebird-host started with standard output and error going where a test
// chooses (a file, a device node, a terminal, nowhere), and its end seen as
// the system reports it, so that a test tells an exit status from a death by
// a signal. Signals start at their default actions, core dumps are off.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tbhost {

// The descriptor -1 leaves a stream closed.
inline pid_t spawnHost(const std::vector<std::string>& args, int outFd, int errFd) {
    std::vector<std::string> argv = {TONEBIRD_HOST_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& word : argv) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number = 1; number < NSIG; ++number) {
        signal(number, SIG_DFL);
    }
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    // Out of the way first, so that the dup2s below cannot clobber them.
    int out = outFd >= 0 ? fcntl(outFd, F_DUPFD, 10) : -1;
    int err = errFd >= 0 ? fcntl(errFd, F_DUPFD, 10) : -1;
    if (out >= 0) {
        dup2(out, 1);
    } else {
        close(1);
    }
    if (err >= 0) {
        dup2(err, 2);
    } else {
        close(2);
    }
    for (int fd = 3; fd < 1024; ++fd) {
        close(fd);
    }
    execv(pointers[0], pointers.data());
    _exit(127);
}

// The wait status once the process ended, or -1 when it runs past the limit
// (it is then killed).
inline int waitForHost(pid_t pid, int milliseconds = 120000) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

}  // namespace tbhost
