/*
 * Keeps the latest SIGINT or SIGTERM in one static flag, which the constructor clears before it
 * installs the handler; the destructor restores the saved actions and leaves the flag readable.
 */
#include "stop_signals.h"

namespace tbhost {

volatile std::sig_atomic_t StopSignals::caughtSignal = 0;

void StopSignals::onSignal(int signal) { caughtSignal = signal; }

StopSignals::StopSignals() {
    caughtSignal = 0;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
}

}  // namespace tbhost
