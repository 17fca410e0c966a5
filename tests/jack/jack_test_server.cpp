#include "jack_test_server.h"

#include <jack/jack.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace tbtest {

namespace {

constexpr int kStartLimitMs = 45000;
// A server that neither takes clients nor ends within this is given up, and
// the next name tried, rather than waiting out the whole start limit on it.
constexpr int kLaunchLimitMs = 8000;
constexpr int kPollMs = 50;
constexpr int kStopLimitMs = 5000;
constexpr int kRetryMs = 250;
constexpr int kClientTimeoutMs = 10000;
// JACK keeps at most 8 servers on a machine, and gives the place of one that
// was killed to the next server of the same name only: the tests take their
// names from a few, never new ones.
constexpr int kServerNames = 6;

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

bool JackTestServer::start(std::string* error, bool* missing, int rate, int period,
                           Mode mode) {
    *missing = false;
    if (!jackdInstalled()) {
        *missing = true;
        *error = "jackd is not installed (Debian package jackd2)";
        return false;
    }
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    std::string lastSaid;
    while (std::chrono::steady_clock::now() < deadline) {
        for (int slot = 0; slot < kServerNames; ++slot) {
            const std::string name = "tbtest-jack-" + std::to_string(slot);
            if (serverTakesClients(name)) {
                continue;  // another test's
            }
            if (launch(name, rate, period, mode, deadline, &lastSaid)) {
                serverName = name;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    }
    *error = "jackd did not come up within " + std::to_string(kStartLimitMs / 1000) +
             " s: " + lastSaid;
    return false;
}

bool JackTestServer::launch(const std::string& name, int rate, int period, Mode mode,
                            std::chrono::steady_clock::time_point deadline, std::string* said) {
    // Synchronous, with a long timeout: on a loaded machine a late client makes
    // the cycle wait rather than drop out, so recordings stay whole. setpriv
    // ends the server with the test, even one that dies without cleaning up (a
    // sanitizer halting it).
    std::vector<std::string> command{"setpriv", "--pdeathsig", "KILL", "--", "jackd",
                                     "--no-realtime"};
    if (mode == Mode::synchronous) {
        command.insert(command.end(), {"--sync", "--timeout", std::to_string(kClientTimeoutMs)});
    }
    command.insert(command.end(), {"--name", name, "-d", "dummy", "-r", std::to_string(rate),
                                   "-p", std::to_string(period)});
    process = std::make_unique<ChildProcess>();
    if (!process->start(command)) {
        *said = "cannot run jackd";
        return false;
    }
    const auto given = std::min(deadline, std::chrono::steady_clock::now() +
                                              std::chrono::milliseconds(kLaunchLimitMs));
    while (std::chrono::steady_clock::now() < given) {
        // Waits a little, reading what it prints: a server that cannot take
        // the name (another test's came first) or a place ends at once.
        if (process->waitForExit(kPollMs)) {
            *said = process->err + process->out;
            process.reset();
            return false;
        }
        if (serverTakesClients(name) && !process->waitForExit(kPollMs)) {
            return true;
        }
    }
    *said = "jackd " + name + " took no clients: " + process->err + process->out;
    stop();
    process.reset();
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
