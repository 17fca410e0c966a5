// Turns the signals that ask a command to stop into a flag the command polls,
// for as long as a guard lives: SIGINT (Ctrl-C), SIGTERM and, where the system
// has it, SIGHUP (the terminal closed); a guard for every ending signal also
// takes every other signal whose default action ends the process (SIGPIPE,
// SIGQUIT, SIGUSR1, SIGALRM, the real-time signals...) but the faults a
// program makes itself (SIGSEGV and its kind), leaving those the process was
// started with ignored as they are. The handler only records which signal
// came, so the command can clean up (remove its temporary file, close the
// plug-in) and end as the signal asks. The previous handlers are put back
// when the guard ends.
//
// One guard at a time; make it on the main thread.
//
//   SignalGuard signals;
//   while (!signals.stopRequested()) { ...one step of work... }
//   if (signals.stopRequested()) { ...clean up...; return signals.end(); }
#pragma once

namespace tbhost {

class SignalGuard {
public:
    enum class Catch {
        Interrupts,    // SIGINT, SIGTERM, SIGHUP
        EveryEnding,   // and every other signal that would end the process
    };

    // [main-thread] Installs the handlers and clears the flag.
    explicit SignalGuard(Catch which = Catch::Interrupts);
    // [main-thread] Restores the handlers found at construction.
    ~SignalGuard();

    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    // [any-thread] Whether one of the signals came since construction.
    bool stopRequested() const { return caughtSignal() != 0; }
    // [any-thread] The first signal that came, or 0.
    static int caughtSignal();
    // The status a shell expects of a command ended by the signal that came:
    // 128 plus its number (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP);
    // 0 when none came.
    int exitStatus() const;
    // Its name for messages: "SIGINT", "SIGPIPE", ...; "" when none came.
    const char* signalName() const;
    // [main-thread] Ends the command as the signal that came asks: SIGINT,
    // SIGTERM and SIGHUP answer exitStatus() for the command to return; any
    // other is raised again with its default action, which ends the process
    // as it would have (exitStatus() is answered should it not).
    int end();
};

}  // namespace tbhost
