// A JACK server of a test's own: jackd's dummy backend (no sound card, no
// realtime) under a name no other test or developer uses, stopped with the
// object. Clients reach it with the variables of clientEnvironment().
#pragma once

#include <string>
#include <vector>

#include "child_process.h"

namespace tblv2test {

class PrivateJackServer {
public:
    PrivateJackServer() = default;
    // Asks the server to stop and waits for it (a bounded wait).
    ~PrivateJackServer();
    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;

    // Starts jackd and waits (at most 20 s) until clients can connect. False,
    // with the reason in *error, when jackd is missing or does not come up.
    bool start(std::string* error, int sampleRate = 48000, int period = 256);

    const std::string& name() const { return serverName; }
    // JACK_DEFAULT_SERVER naming the server; no client may start another.
    std::vector<std::string> clientEnvironment() const;

private:
    tbtest::ChildProcess server;
    std::string serverName;
};

}  // namespace tblv2test
