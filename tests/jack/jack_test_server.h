// A private JACK server for tests: jackd with the dummy driver, no real-time
// scheduling, under a name no other running server has, so that tests in
// parallel and other users of the machine never share one. Stopped with the
// object.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "child_process.h"

namespace tbtest {

class JackTestServer {
public:
    JackTestServer() = default;
    ~JackTestServer() { stop(); }

    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    // How the server waits for its clients. Synchronous (with a long client
    // timeout) keeps recordings whole on a loaded machine; a program that must
    // come and go on its own (jalv ending with its input) wants the server's
    // ordinary asynchronous mode.
    enum class Mode { synchronous, asynchronous };

    // Starts jackd at rate with period frames a cycle and waits (at most 45 s)
    // until it takes clients. False, with the reason in *error, when jackd is
    // missing (*missing set), stops early or does not come up in time.
    bool start(std::string* error, bool* missing, int rate = 48000, int period = 64,
               Mode mode = Mode::synchronous);
    // Asks the server to end and waits for it (killed after 5 s). True when it
    // ended by itself.
    bool stop();

    const std::string& name() const { return serverName; }
    // "JACK_DEFAULT_SERVER=name", for the environment of a program under test.
    std::string environment() const { return "JACK_DEFAULT_SERVER=" + serverName; }
    // What jackd printed so far.
    std::string log();

private:
    // Runs jackd as name; true once it takes clients.
    bool launch(const std::string& name, int rate, int period, Mode mode,
                std::chrono::steady_clock::time_point deadline, std::string* said);

    std::unique_ptr<ChildProcess> process;
    std::string serverName;
};

}  // namespace tbtest

// Starts server in a test, or fails the test with the reason; a missing jackd
// skips it unless CI is set.
#define TBTEST_START_JACK(server)                              \
    do {                                                       \
        std::string jackError;                                 \
        bool jackMissing = false;                              \
        if (!(server).start(&jackError, &jackMissing)) {       \
            if (jackMissing && std::getenv("CI") == nullptr) { \
                GTEST_SKIP() << jackError;                     \
            }                                                  \
            FAIL() << jackError;                               \
        }                                                      \
    } while (false)
