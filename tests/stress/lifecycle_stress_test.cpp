// Lifecycle under a hostile host: a thousand entry/open/close cycles, the
// library loaded and unloaded again and again (the leak checker watches every
// instance), and two instances rendering interleaved, each giving what it
// gives alone.
#include <gtest/gtest.h>

#include <vector>

#include "stress_host.h"

namespace tbtest {
namespace {

// The instances in these tests run code that lives in the loaded library, so each one must be
// destroyed before its library is released. Declaration order or an inner block ensures that.
constexpr int kCycles = 1000;
constexpr int kReloads = 100;

class LifecycleStress : public ControlStates {};

TEST_P(LifecycleStress, AThousandEntryOpenCloseCycles) {
    auto library = loadTonebird();
    ASSERT_TRUE(library);
    long calls = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        StressPlugin plugin(*library);
        // Cycles divisible by 3 get only effOpen. Those divisible by 30, the first included,
        // therefore also play a note without startUp having run.
        ASSERT_TRUE(plugin.valid()) << "cycle " << cycle;
        // Hosts vary the order: some scan without ever resuming.
        if (cycle % 3 != 0) {
            plugin.startUp();
        } else {
            plugin.dispatch(effOpen);
        }
        if (cycle % 10 == 0) {
            // Only multiples of 10 get here, so the notes are the even ones from 60 to 70: cycle
            // 10 plays 70, cycle 20 plays 68.
            plugin.sendEvents({tbhost::PluginInstance::midiEvent(0x90, 60 + cycle % 12, 100)});
            ASSERT_TRUE(finiteWithin(plugin.render(64), 2.0f)) << "cycle " << cycle;
        }
        // Suspends just the instances that startUp had started, before they are closed.
        if (cycle % 3 != 0) plugin.dispatch(effMainsChanged, 0, 0);
        plugin.close();
        calls += plugin.calls();
    }
    reportFigure("entry/open/close cycles", kCycles);
    reportFigure("calls", calls);
}

TEST_P(LifecycleStress, TheLibraryLoadedAndUnloadedAgain) {
    long calls = 0;
    for (int reload = 0; reload < kReloads; ++reload) {
        auto library = loadTonebird();
        ASSERT_TRUE(library) << "reload " << reload;
        {
            // Two instances of one load; the second is left for effClose by
            // the host's own teardown.
            StressPlugin first(*library);
            StressPlugin second(*library);
            ASSERT_TRUE(first.valid() && second.valid()) << "reload " << reload;
            first.startUp();
            first.sendEvents({tbhost::PluginInstance::midiEvent(0x90, 69, 127)});
            ASSERT_TRUE(finiteWithin(first.render(256), 2.0f));
            first.close();
            // Summed while both instances still exist; whatever the second one's teardown does
            // comes later and is not in the figure.
            calls += first.calls() + second.calls();
        }
        // The inner block has ended by now, so both destructors ran while the plug-in's code was
        // still mapped.
        library.reset();  // dlclose
    }
    reportFigure("library reloads", kReloads);
    reportFigure("calls", calls);
}

INSTANTIATE_TEST_SUITE_P(Hosts, LifecycleStress, ::testing::Values(0u, kFlushDenormalsBits),
                         controlStateName);

// One song: notes, a bend, parameter and program changes, in blocks of 300.
std::vector<float> playSong(StressPlugin& plugin, int block, int program) {
    // Changes are made before the block is rendered, so those of block 20 take effect from frame
    // 6000. Program 1 starts with notes 49 and 56, program 6 with 54 and 61.
    if (block == 0) {
        plugin.dispatch(effSetProgram, 0, program);
        plugin.sendEvents({tbhost::PluginInstance::midiEvent(0x90, 48 + program, 120),
                           tbhost::PluginInstance::midiEvent(0x90, 55 + program, 90)});
    } else if (block == 20) {
        // The bend value is 96 * 128 = 12288, halfway from the centre, 8192, to the top.
        plugin.sendEvents({tbhost::PluginInstance::midiEvent(0xE0, 0, 96)});
        plugin.setParameter(3, 0.3f + 0.05f * program);
    } else if (block == 40) {
        // Only the first note is released; the second gets no note-off in the whole song.
        plugin.sendEvents({tbhost::PluginInstance::midiEvent(0x80, 48 + program, 0),
                           tbhost::PluginInstance::midiEvent(0x90, 72 - program, 64)});
        plugin.setParameter(11, 0.7f);
    } else if (block == 60) {
        // Program 1 moves on to 4, and program 6 wraps round to 1.
        plugin.dispatch(effSetProgram, 0, (program + 3) % 8);
    }
    return plugin.render(300, 300);
}

TEST(LifecycleStressInstances, TwoInterleavedEachGiveWhatTheyGiveAlone) {
    auto library = loadTonebird();
    ASSERT_TRUE(library);
    constexpr int kBlocks = 120;
    // Each reference run has a fresh instance that is gone on return, so no other instance exists
    // while it renders.
    auto alone = [&](int program) {
        StressPlugin plugin(*library);
        plugin.startUp();
        std::vector<float> out;
        for (int block = 0; block < kBlocks; ++block) {
            std::vector<float> part = playSong(plugin, block, program);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    const std::vector<float> aloneA = alone(1);
    const std::vector<float> aloneB = alone(6);
    ASSERT_NE(aloneA, aloneB) << "the two songs must differ for the test to mean anything";

    StressPlugin a(*library);
    StressPlugin b(*library);
    a.startUp();
    b.startUp();
    std::vector<float> outA, outB;
    for (int block = 0; block < kBlocks; ++block) {
        // Switching after every block puts the other instance's events and rendering between any
        // two blocks of one song, so state shared between them would show.
        std::vector<float> partA = playSong(a, block, 1);
        std::vector<float> partB = playSong(b, block, 6);
        outA.insert(outA.end(), partA.begin(), partA.end());
        outB.insert(outB.end(), partB.begin(), partB.end());
    }
    // Compared sample by sample without tolerance, over 120 * 300 = 36000 frames: rendering has to
    // be deterministic.
    EXPECT_EQ(outA, aloneA);
    EXPECT_EQ(outB, aloneB);
}

}  // namespace
}  // namespace tbtest
