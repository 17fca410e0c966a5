// Turns the signals that ask a command to stop into a flag the command polls,
// for as long as a guard lives: SIGINT (Ctrl-C), SIGTERM and, where the system
// has it, SIGHUP (the terminal closed). The handler only records which signal
// came, so the command can clean up (remove its temporary file, close the
// plug-in) and end with the conventional status. The previous handlers are put
// back when the guard ends.
//
// One guard at a time; make it on the main thread.
//
//   SignalGuard signals;
//   while (!signals.stopRequested()) { ...one step of work... }
//   if (signals.stopRequested()) { ...clean up...; return signals.exitStatus(); }
#pragma once

namespace tbhost {

class SignalGuard {
public:
    // [main-thread] Installs the handlers and clears the flag.
    SignalGuard();
    // [main-thread] Restores the handlers found at construction.
    ~SignalGuard();

    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    // [any-thread] Whether one of the signals came since construction.
    bool stopRequested() const { return caughtSignal() != 0; }
    // [any-thread] The first signal that came, or 0.
    static int caughtSignal();
    // The status a shell expects of a command ended by the signal that came:
    // 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP; 0 when none came.
    int exitStatus() const;
    // Its name for messages: "SIGINT", "SIGTERM", "SIGHUP"; "" when none came.
    const char* signalName() const;
};

}  // namespace tbhost
