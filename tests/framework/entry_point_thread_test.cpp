// The library's entry point called from several threads at once, as hosts
// that load a session's plug-ins in parallel do: every call gives a working
// instance of its own. The ThreadSanitizer build runs this test too, which
// catches any state the calls share without synchronisation.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "plugin_library.h"
#include "vst_abi.h"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 8;
constexpr VstIntPtr kHostVersion = 2400;

// Keeps no state: every thread's instances call it at once.
VstIntPtr TONEBIRD_VST_CALL answerHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*,
                                       float) {
    return opcode == audioMasterVersion ? kHostVersion : 0;
}

// Each thread waits until all are ready, then calls the entry point, checks
// what it got and closes it, kRounds times. Answers how many calls gave an
// instance that answers as expected.
int callFromThreads(tbhost::PluginEntryProc entry, VstInt32 expectedParams) {
    std::atomic<int> ready{0};
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                // All threads of a round leave this wait together.
                ready.fetch_add(1);
                while (ready.load() < kThreads * (round + 1)) {
                    std::this_thread::yield();
                }
                AEffect* effect = entry(answerHost);
                if (effect == nullptr) {
                    continue;
                }
                if (effect->magic == kEffectMagic && effect->numParams == expectedParams) {
                    good.fetch_add(1);
                }
                effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return good.load();
}

TEST(EntryPointThreads, CallsAtOnceEachGiveAnInstance) {
    std::string error;
    auto library = tbhost::PluginLibrary::load(TONEBIRD_PLUGIN_PATH, &error);
    ASSERT_TRUE(library) << error;
    EXPECT_EQ(callFromThreads(library->entryPoint(), 12), kThreads * kRounds);
}

// A construction that fails on one thread fails only there: the flag that
// says so belongs to the call that raised it.
TEST(EntryPointThreads, FailedConstructionsAtOnceGiveNothing) {
    std::string error;
    auto failing = tbhost::PluginLibrary::load(FAILING_PLUGIN_PATH, &error);
    ASSERT_TRUE(failing) << error;
    EXPECT_EQ(callFromThreads(failing->entryPoint(), 1), 0);
    // And a call afterwards on this thread still gets nothing, as the first did.
    EXPECT_EQ(failing->entryPoint()(answerHost), nullptr);
}

}  // namespace
