// The bundle under the abuse LV2 allows a host: many instantiate / cleanup
// rounds (the leak checker watches), cycles of no frames, ports connected
// only after activation or not at all, events stamped past the cycle's end,
// cycles longer than the host announced, a MIDI output buffer too small,
// more events in a cycle than the instrument takes in one list.
#include <gtest/gtest.h>

#include <lilv/lilv.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "paired_render.h"

namespace {

using namespace tblv2test;

constexpr float kRate = 48000.0f;

class Lv2HostileHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(world.plugin(), nullptr) << "the bundle is not found: " << world.folderError();
    }

    Lv2World world;
};

TEST_F(Lv2HostileHostTest, InstantiateAndCleanupRounds) {
    for (int round = 0; round < 40; ++round) {
        Lv2TestInstance instance(world, kRate, round % 2 == 0 ? 256 : 0);
        ASSERT_TRUE(instance.valid()) << round;
        if (round % 3 == 0) {
            continue;  // freed without ever being activated
        }
        instance.activate();
        instance.run(64, {{0, {0x90, 60, 100}}});
        instance.deactivate();
        if (round % 3 == 1) {
            instance.activate();  // and switched on once more before the end
        }
    }
}

TEST_F(Lv2HostileHostTest, WithoutTheUridMapNoInstance) {
    EXPECT_EQ(lilv_plugin_instantiate(world.plugin(), kRate, nullptr), nullptr);
}

// Empty cycles in a row, some with events: the events wait, as in the VST
// library, for the next frame rendered.
TEST_F(Lv2HostileHostTest, CyclesOfNoFrames) {
    VstReference vst(kRate, 512);
    Lv2TestInstance lv2(world, kRate, 512);
    ASSERT_TRUE(vst.valid());
    ASSERT_TRUE(lv2.valid());
    lv2.activate();
    std::vector<Cycle> cycles;
    for (int i = 0; i < 20; ++i) {
        cycles.push_back({0, {}, {}});
    }
    cycles.push_back({0, {{0, 0.5f}}, {{0, {0x90, 60, 100}}, {0, {0x90, 67, 90}}}});
    cycles.push_back({0, {}, {}});
    cycles.push_back({300, {}, {}});
    cycles.push_back({0, {}, {{0, {0x80, 60, 0}}}});
    cycles.push_back({2000, {}, {}});
    EXPECT_TRUE(sameSound(renderLv2(lv2, cycles), renderVst(vst, cycles)));
}

// All ports connected only after activate (LV2 allows connect_port at any
// time), audio outputs disconnected for some cycles, then back.
TEST_F(Lv2HostileHostTest, PortsConnectedAfterActivationAndOutputsLeftUnconnected) {
    VstReference vst(kRate, 512);
    Lv2TestInstance lv2(world, kRate, 512, false);
    ASSERT_TRUE(vst.valid());
    ASSERT_TRUE(lv2.valid());
    lv2.activate();
    lv2.connectAll();
    const std::vector<Cycle> cycles = cyclesOf(testSong(), {128});
    const std::size_t half = cycles.size() / 2;
    const std::vector<Cycle> before(cycles.begin(), cycles.begin() + half);
    const std::vector<Cycle> after(cycles.begin() + half, cycles.end());
    EXPECT_TRUE(sameSound(renderLv2(lv2, before), renderVst(vst, before)));

    // Nothing connected at all for a few cycles: the instrument still plays
    // (into storage of its own), so the sound goes on as the VST library's.
    for (std::uint32_t port = 0; port < tblv2::kPortCount; ++port) {
        lv2.connect(port, nullptr);
    }
    for (int i = 0; i < 4; ++i) {
        lilv_instance_run(lv2.lilvInstance(), 128);
        vst.run(128);
    }
    lv2.connectAll();
    EXPECT_TRUE(sameSound(renderLv2(lv2, after), renderVst(vst, after)));
}

// Events stamped at or past the cycle's end count as at its last frame,
// those before its start as at its first; the echo stays inside the cycle.
TEST_F(Lv2HostileHostTest, EventsPastTheCycleEnd) {
    VstReference vst(kRate, 512);
    Lv2TestInstance lv2(world, kRate, 512);
    ASSERT_TRUE(vst.valid());
    ASSERT_TRUE(lv2.valid());
    lv2.activate();
    const std::int64_t far = std::numeric_limits<std::int64_t>::max();
    lv2.run(100, {{-5, {0x90, 60, 100}}, {100, {0x90, 64, 100}}, {far, {0x90, 67, 100}}});
    vst.run(100, {{0, {0x90, 60, 100}}, {99, {0x90, 64, 100}}, {99, {0x90, 67, 100}}});
    Rendered lv2Sound;
    Rendered vstSound;
    lv2Sound.left = lv2.left;
    lv2Sound.right = lv2.right;
    lv2Sound.echoed = lv2.echoed;
    vstSound.left = vst.left;
    vstSound.right = vst.right;
    vstSound.echoed = vst.echoed;
    lv2Sound.left.resize(100);
    lv2Sound.right.resize(100);
    EXPECT_TRUE(sameSound(lv2Sound, vstSound));
    for (const MidiAt& event : lv2.echoed) {
        EXPECT_GE(event.frame, 0);
        EXPECT_LT(event.frame, 100);
    }
    const std::vector<Cycle> rest = cyclesOf(testSong(), {100});
    EXPECT_TRUE(sameSound(renderLv2(lv2, rest), renderVst(vst, rest)));
}

// Cycles longer than the announced maximum (or than the default when the
// host announces none) reach the instrument in pieces no longer than it,
// each with the events of its frames.
struct LongCycleCase {
    const char* name;
    std::int32_t announced;      // 0: no options at all
    std::uint32_t piece;         // what the instrument is given at most
    std::uint32_t cycle;
};

class Lv2LongCycleTest : public Lv2HostileHostTest,
                         public ::testing::WithParamInterface<LongCycleCase> {};

TEST_P(Lv2LongCycleTest, SplitIntoAnnouncedBlocks) {
    const LongCycleCase& c = GetParam();
    VstReference vst(kRate, static_cast<VstInt32>(c.piece));
    Lv2TestInstance lv2(world, kRate, c.announced);
    ASSERT_TRUE(vst.valid());
    ASSERT_TRUE(lv2.valid());
    lv2.activate();
    // The LV2 host's cycles, and the same cycles in the pieces the VST
    // library is given: the changes before the first, each event in the
    // piece of its frame.
    const std::vector<Cycle> hostCycles = cyclesOf(testSong(), {c.cycle});
    std::vector<Cycle> vstBlocks;
    for (const Cycle& cycle : hostCycles) {
        for (std::uint32_t done = 0; done == 0 || done < cycle.frames; done += c.piece) {
            Cycle piece{std::min(c.piece, cycle.frames - done), {}, {}};
            if (done == 0) {
                piece.changes = cycle.changes;
            }
            for (const MidiAt& event : cycle.events) {
                if (event.frame >= done && event.frame < done + piece.frames) {
                    piece.events.push_back({event.frame - done, event.bytes});
                }
            }
            vstBlocks.push_back(piece);
        }
    }
    EXPECT_TRUE(sameSound(renderLv2(lv2, hostCycles), renderVst(vst, vstBlocks)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Lv2LongCycleTest,
                         ::testing::Values(LongCycleCase{"Announced64", 64, 64, 1000},
                                           LongCycleCase{"Announced100", 100, 100, 3000},
                                           LongCycleCase{"NoneAnnounced", 0, 4096, 6000}),
                         [](const ::testing::TestParamInfo<LongCycleCase>& info) {
                             return std::string(info.param.name);
                         });

// Room for one echoed event only: the rest is left out, the sequence whole.
TEST_F(Lv2HostileHostTest, MidiOutputBufferTooSmall) {
    Lv2TestInstance lv2(world, kRate, 512, false);
    ASSERT_TRUE(lv2.valid());
    lv2.midiOutCapacity = 16 + 24 + 8;
    lv2.connectAll();
    lv2.activate();
    lv2.run(64, {{0, {0x90, 60, 100}}, {1, {0x90, 64, 100}}, {2, {0x90, 67, 100}}});
    ASSERT_EQ(lv2.echoed.size(), 1u);
    EXPECT_EQ(lv2.echoed[0].frame, 0);
    EXPECT_EQ(lv2.echoed[0].bytes, (std::vector<std::uint8_t>{0x90, 60, 100}));
}

// 250 controller changes and then the note-offs of a held chord on one
// frame: the instrument is handed them in lists it takes whole (the rest on
// the frames after, or in the next cycle from a cycle's last frame), so the
// chord ends.
struct BurstCase {
    const char* name;
    std::int64_t frame;  // of the burst, in its cycle of 512 frames
    int controllers;
};

class Lv2BurstTest : public Lv2HostileHostTest, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(Lv2BurstTest, LosesNoneOfItsEvents) {
    const BurstCase& c = GetParam();
    constexpr std::uint32_t kCycle = 512;
    Lv2TestInstance lv2(world, kRate, kCycle);
    ASSERT_TRUE(lv2.valid());
    lv2.controls[3] = 1.0f;  // sustain at full: the chord sounds until its note-offs
    lv2.activate();
    lv2.run(kCycle, {{0, {0x90, 60, 100}}, {0, {0x90, 64, 100}}, {0, {0x90, 67, 100}}});
    double held = 0.0;
    for (int i = 0; i < 20; ++i) {
        lv2.run(kCycle);
        held = std::max(held, static_cast<double>(std::fabs(lv2.left[kCycle - 1])));
    }
    EXPECT_GT(held, 0.01) << "the chord sounds";
    std::vector<MidiAt> burst;
    for (int i = 0; i < c.controllers; ++i) {
        burst.push_back({c.frame, {0xB0, 20, static_cast<std::uint8_t>(i % 128)}});
    }
    for (std::uint8_t note : {60, 64, 67}) {
        burst.push_back({c.frame, {0x80, note, 0}});
    }
    lv2.run(kCycle, burst);
    // Three seconds on, the release is long over.
    double last = 0.0;
    for (int i = 0; i < 3 * 48000 / static_cast<int>(kCycle); ++i) {
        lv2.run(kCycle);
        last = 0.0;
        for (float sample : lv2.left) {
            last = std::max(last, static_cast<double>(std::fabs(sample)));
        }
    }
    EXPECT_LT(last, 1e-4) << "the chord has ended";
}

INSTANTIATE_TEST_SUITE_P(Cases, Lv2BurstTest,
                         ::testing::Values(BurstCase{"AtTheCycleStart", 0, 250},
                                           BurstCase{"InsideTheCycle", 300, 250},
                                           BurstCase{"OnItsLastFrame", 511, 250},
                                           BurstCase{"ThreeListsOnItsLastFrame", 511, 600}),
                         [](const ::testing::TestParamInfo<BurstCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
