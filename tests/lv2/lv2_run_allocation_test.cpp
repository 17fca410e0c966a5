// The plug-in's run allocates nothing: every operator new of the process
// (the bundle's included) is counted while only the plug-in runs, through
// notes, bends, parameter changes, empty cycles, cycles split in pieces and
// events past the cycle's end.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <vector>

#include "allocation_counter.h"
#include "paired_render.h"

namespace {

using namespace tblv2test;

TEST(Lv2RunAllocation, RunAllocatesNothing) {
    Lv2World world;
    ASSERT_NE(world.plugin(), nullptr) << "the bundle is not found: " << world.folderError();

    auto instance = std::make_unique<Lv2TestInstance>(world, 48000.0, 256);
    ASSERT_TRUE(instance->valid());
    // The counter sees the bundle's own allocations (lilv's are C's malloc):
    // making the instrument has some.
    const LV2_Feature mapFeature{LV2_URID__map, world.urids().mapFeature()};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    allocation_counter::start();
    LilvInstance* another = lilv_plugin_instantiate(world.plugin(), 48000.0, features);
    EXPECT_GT(allocation_counter::stop(), 0);
    ASSERT_NE(another, nullptr);
    lilv_instance_free(another);

    instance->activate();

    std::vector<Cycle> cycles = cyclesOf(testSong(), {0, 64, 256, 1000, 1, 333});
    cycles.push_back({100, {{3, 0.9f}}, {{150, {0x90, 70, 100}}, {-4, {0x80, 70, 0}}}});
    long allocations = 0;
    for (const Cycle& cycle : cycles) {
        for (const ParameterChange& change : cycle.changes) {
            instance->controls[change.index] = change.value;
        }
        instance->prepareCycle(cycle.frames, cycle.events);
        allocation_counter::start();
        lilv_instance_run(instance->lilvInstance(), cycle.frames);
        allocations += allocation_counter::stop();
        instance->finishCycle();
    }
    EXPECT_EQ(allocations, 0);
    instance->deactivate();
}

}  // namespace
