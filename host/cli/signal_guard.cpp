#include "signal_guard.h"

#include <atomic>
#include <csignal>

namespace tbhost {

namespace {

// A lock-free atomic is safe to store from a signal handler.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal flag must be lock-free");

void recordSignal(int number) {
    int none = 0;
    caught.compare_exchange_strong(none, number, std::memory_order_relaxed);
}

using Handler = void (*)(int);

// The signals caught; Windows has no SIGHUP.
constexpr int kSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

Handler previous[kSignalCount] = {};

}  // namespace

SignalGuard::SignalGuard() {
    caught.store(0, std::memory_order_relaxed);
    for (int i = 0; i < kSignalCount; ++i) {
        previous[i] = std::signal(kSignals[i], recordSignal);
    }
}

SignalGuard::~SignalGuard() {
    for (int i = 0; i < kSignalCount; ++i) {
        std::signal(kSignals[i], previous[i] == SIG_ERR ? SIG_DFL : previous[i]);
    }
}

int SignalGuard::caughtSignal() { return caught.load(std::memory_order_relaxed); }

int SignalGuard::exitStatus() const {
    // 128 plus the signal's number on POSIX systems, whatever the number is here.
    switch (caughtSignal()) {
        case 0:
            return 0;
        case SIGINT:
            return 130;
        case SIGTERM:
            return 143;
        default:
            return 129;  // SIGHUP
    }
}

const char* SignalGuard::signalName() const {
    switch (caughtSignal()) {
        case 0:
            return "";
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "SIGHUP";
    }
}

}  // namespace tbhost
