// The one signal helper of the host's commands: which signal came, the status
// it calls for, and the handlers put back afterwards.
#include "signal_guard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace tbhost {
namespace {

volatile std::sig_atomic_t earlierHandlerCalls = 0;
void earlierHandler(int) { earlierHandlerCalls = earlierHandlerCalls + 1; }

TEST(SignalGuardTest, TellsTheFirstSignalAndItsStatusThenRestoresTheHandlers) {
    struct Case {
        int signal;
        int status;
        const char* name;
    };
    const Case cases[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}, {SIGHUP, 129, "SIGHUP"}};
    std::signal(SIGINT, earlierHandler);  // the guard must take it over too
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::signal(c.signal, earlierHandler);
        earlierHandlerCalls = 0;
        {
            SignalGuard guard;
            EXPECT_FALSE(guard.stopRequested());
            EXPECT_EQ(guard.exitStatus(), 0);
            std::raise(c.signal);
            std::raise(SIGINT);  // a later signal does not replace the first
            EXPECT_TRUE(guard.stopRequested());
            EXPECT_EQ(SignalGuard::caughtSignal(), c.signal);
            EXPECT_EQ(guard.exitStatus(), c.status);
            EXPECT_EQ(std::string(guard.signalName()), c.name);
            EXPECT_EQ(earlierHandlerCalls, 0);
        }
        std::raise(c.signal);
        EXPECT_EQ(earlierHandlerCalls, 1) << "the earlier handler is back";
        SignalGuard fresh;
        EXPECT_FALSE(fresh.stopRequested()) << "a new guard starts clear";
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
}

}  // namespace
}  // namespace tbhost
