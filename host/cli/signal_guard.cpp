/*
 * Catches ending signals for the life of a guard and keeps the first one in an atomic flag for the
 * command to poll. The constructor installs one handler for a list of signals and remembers what
 * it replaced; the destructor puts that back. The flag and the list belong to the file, not to the
 * object, which is why two guards cannot overlap.
 */
#include "signal_guard.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <vector>

namespace tbhost {

namespace {

// A lock-free atomic is safe to store from a signal handler.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal flag must be lock-free");

// The exchange succeeds only while the flag is 0, so the first signal stays: SIGINT followed by
// SIGTERM still reads as SIGINT.
void recordSignal(int number) {
    int none = 0;
    caught.compare_exchange_strong(none, number, std::memory_order_relaxed);
}

using Handler = void (*)(int);

struct NamedSignal {
    int number;
    const char* name;
};

// The signals a guard always takes; Windows has no SIGHUP.
constexpr NamedSignal kInterrupts[] = {
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
#ifdef SIGHUP
    {SIGHUP, "SIGHUP"},
#endif
};

// The other signals whose default action ends the process, where the system
// has them. The faults a program makes itself (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGSYS, SIGABRT) are not among them: their handler
// returning would run the faulting instruction again.
constexpr NamedSignal kOtherEndings[] = {
#ifdef SIGQUIT
    {SIGQUIT, "SIGQUIT"},
#endif
#ifdef SIGPIPE
    {SIGPIPE, "SIGPIPE"},
#endif
#ifdef SIGALRM
    {SIGALRM, "SIGALRM"},
#endif
#ifdef SIGUSR1
    {SIGUSR1, "SIGUSR1"},
#endif
#ifdef SIGUSR2
    {SIGUSR2, "SIGUSR2"},
#endif
#ifdef SIGPOLL
    {SIGPOLL, "SIGPOLL"},
#endif
#ifdef SIGPROF
    {SIGPROF, "SIGPROF"},
#endif
#ifdef SIGVTALRM
    {SIGVTALRM, "SIGVTALRM"},
#endif
#ifdef SIGXCPU
    {SIGXCPU, "SIGXCPU"},
#endif
#ifdef SIGXFSZ
    {SIGXFSZ, "SIGXFSZ"},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, "SIGSTKFLT"},
#endif
#ifdef SIGPWR
    {SIGPWR, "SIGPWR"},
#endif
};

struct Installed {
    int number;
    Handler previous;
};
std::vector<Installed> installed;

// std::signal tells the previous handler only by replacing it, so an ignored signal has to be
// taken first and then set back to ignored. A signal the system refuses to hand over is skipped
// and not listed for restoring.
void take(int number, bool keepIgnored) {
    Handler previous = std::signal(number, recordSignal);
    if (previous == SIG_ERR) {
        return;
    }
    if (keepIgnored && previous == SIG_IGN) {
        std::signal(number, SIG_IGN);
        return;
    }
    installed.push_back({number, previous});
}

bool isInterrupt(int number) {
    for (const NamedSignal& signal : kInterrupts) {
        if (signal.number == number) {
            return true;
        }
    }
    return false;
}

}  // namespace

SignalGuard::SignalGuard(Catch which) {
    // The flag is cleared before the first handler goes in; clearing it afterwards could lose a
    // signal that arrived in between.
    caught.store(0, std::memory_order_relaxed);
    installed.clear();
    for (const NamedSignal& signal : kInterrupts) {
        take(signal.number, false);
    }
    if (which == Catch::EveryEnding) {
        for (const NamedSignal& signal : kOtherEndings) {
            take(signal.number, true);
        }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
        // The real-time range is walked in a loop because its ends may be known only at run time,
        // which a constexpr table cannot hold.
        for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
            take(number, true);
        }
#endif
    }
}

SignalGuard::~SignalGuard() {
    for (const Installed& signal : installed) {
        std::signal(signal.number, signal.previous);
    }
    installed.clear();
}

int SignalGuard::caughtSignal() { return caught.load(std::memory_order_relaxed); }

int SignalGuard::exitStatus() const {
    int number = caughtSignal();
    return number == 0 ? 0 : 128 + number;
}

const char* SignalGuard::signalName() const {
    int number = caughtSignal();
    if (number == 0) {
        return "";
    }
    for (const NamedSignal& signal : kInterrupts) {
        if (signal.number == number) {
            return signal.name;
        }
    }
    for (const NamedSignal& signal : kOtherEndings) {
        if (signal.number == number) {
            return signal.name;
        }
    }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    if (number >= SIGRTMIN && number <= SIGRTMAX) {
        // The buffer is shared by all calls, so the text lasts until the next one.
        static char name[16];
        std::snprintf(name, sizeof(name), "SIGRTMIN+%d", number - SIGRTMIN);
        return name;
    }
#endif
    return "a signal";
}

int SignalGuard::end() {
    int number = caughtSignal();
    if (number != 0 && !isInterrupt(number)) {
        // The default action ends the process without flushing stdio, so buffered output is
        // written first. The default must then be restored, or raise would only reach recordSignal
        // again.
        std::fflush(nullptr);
        std::signal(number, SIG_DFL);
        std::raise(number);
    }
    return exitStatus();
}

}  // namespace tbhost
