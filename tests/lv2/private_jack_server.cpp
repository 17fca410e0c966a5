/*
 * Runs jackd as a child process for as long as the object lives. start launches it, then runs
 * jack_wait as a client to learn when connections work. clientEnvironment hands out the name that
 * start sets, so it is of use only after that call.
 */
#include "private_jack_server.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace tblv2test {

namespace {

constexpr int kStartLimitMs = 20000;
constexpr int kStopLimitMs = 5000;

std::atomic<int> serversStarted{0};

}  // namespace

PrivateJackServer::~PrivateJackServer() {
    if (server.running()) {
        server.sendSignal(SIGTERM);
        server.waitForExit(kStopLimitMs);
    }
}

std::vector<std::string> PrivateJackServer::clientEnvironment() const {
    return {"JACK_DEFAULT_SERVER=" + serverName, "JACK_NO_START_SERVER=1"};
}

bool PrivateJackServer::start(std::string* error, int sampleRate, int period) {
    // The process id separates test programs running at once, the counter the servers within one
    // program.
    serverName = "tonebird-test-" + std::to_string(getpid()) + "-" +
                 std::to_string(serversStarted++);
    if (!server.start({"jackd", "--no-realtime", "--name", serverName, "-d", "dummy", "-r",
                       std::to_string(sampleRate), "-p", std::to_string(period)},
                      {"JACK_NO_START_SERVER=1"})) {
        *error = "cannot start jackd";
        return false;
    }
    // jack_wait connects as a client once the server takes connections.
    tbtest::ChildProcess waiter;
    // jack_wait gives up after 15 s, before the 20 s limit here, so its own output can reach the
    // error text.
    if (!waiter.start({"jack_wait", "--server", serverName, "--wait", "--timeout", "15"},
                      clientEnvironment()) ||
        !waiter.waitForExit(kStartLimitMs) || waiter.exitCode() != 0 ||
        waiter.out.find("server is available") == std::string::npos) {
        // A wait of 0 ms only polls; 127 is the usual exit code for a command not found.
        if (server.waitForExit(0) && server.exitCode() == 127) {
            *error = "jackd is not installed (Debian package jackd2)";
        } else {
            *error = "the JACK server " + serverName + " did not come up: " + server.err +
                     waiter.out + waiter.err;
        }
        return false;
    }
    return true;
}

}  // namespace tblv2test
