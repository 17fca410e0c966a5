#include "jack_test_server.h"

#include <jack/jack.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

namespace tbtest {

namespace {

constexpr int kStartLimitMs = 20000;
constexpr int kPollMs = 50;
constexpr int kStopLimitMs = 5000;

bool jackdInstalled() {
    const char* path = std::getenv("PATH");
    std::string paths = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= paths.size()) {
        std::size_t to = paths.find(':', from);
        if (to == std::string::npos) {
            to = paths.size();
        }
        if (access((paths.substr(from, to - from) + "/jackd").c_str(), X_OK) == 0) {
            return true;
        }
        from = to + 1;
    }
    return false;
}

void quiet(const char*) {}

bool serverTakesClients(const std::string& name) {
    jack_status_t status{};
    jack_client_t* client = jack_client_open(
        "tbtest_wait", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
        name.c_str());
    if (client == nullptr) {
        return false;
    }
    jack_client_close(client);
    return true;
}

}  // namespace

bool JackTestServer::start(std::string* error, bool* missing, int rate, int period) {
    *missing = false;
    if (!jackdInstalled()) {
        *missing = true;
        *error = "jackd is not installed (Debian package jackd2)";
        return false;
    }
    static std::atomic<int> counter{0};
    serverName = "tbtest-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    process = std::make_unique<ChildProcess>();
    if (!process->start({"jackd", "--no-realtime", "--name", serverName, "-d", "dummy", "-r",
                         std::to_string(rate), "-p", std::to_string(period)})) {
        *error = "cannot run jackd";
        return false;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (serverTakesClients(serverName)) {
            return true;
        }
        // Waits a little, reading what it prints.
        if (process->waitForExit(kPollMs)) {
            *error = "jackd stopped at once: " + process->err + process->out;
            return false;
        }
    }
    *error = "jackd did not take clients within 20 s: " + process->err + process->out;
    return false;
}

bool JackTestServer::stop() {
    if (!process || !process->running()) {
        return true;
    }
    process->sendSignal(SIGTERM);
    if (process->waitForExit(kStopLimitMs)) {
        return true;
    }
    process.reset();  // kills it
    return false;
}

std::string JackTestServer::log() {
    if (!process) {
        return "";
    }
    process->waitForExit(1);
    return process->err + process->out;
}

}  // namespace tbtest
