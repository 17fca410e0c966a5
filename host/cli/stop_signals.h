// Ctrl-C and SIGTERM caught while an object of this class lives, so that a
// command can end cleanly instead of dying at once (POSIX).
#pragma once

#include <csignal>

namespace tbhost {

class StopSignals {
public:
    // [main-thread] Catches SIGINT and SIGTERM until destroyed.
    StopSignals();
    ~StopSignals();

    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // [any-thread] The signal caught, or 0.
    static int caught() { return caughtSignal; }

private:
    static void onSignal(int signal);
    static volatile std::sig_atomic_t caughtSignal;

    struct sigaction previousInterrupt {};
    struct sigaction previousTerminate {};
};

}  // namespace tbhost
