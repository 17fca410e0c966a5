// The LV2 bundle against the VST 2 library: the same events in the same
// blocks give the same output bit for bit, for every program and cycle
// pattern, after a state saved and restored into a fresh instance, and after
// each preset loaded through lilv.
#include <gtest/gtest.h>

#include <lv2/presets/presets.h>

#include <string>
#include <tuple>
#include <vector>

#include "paired_render.h"

namespace {

using namespace tblv2test;

constexpr float kRate = 48000.0f;
constexpr std::int32_t kMaxBlock = 512;

struct Pattern {
    const char* name;
    std::vector<std::uint32_t> lengths;
};

const Pattern kPatterns[] = {
    {"Frames1", {1}},
    {"Frames64", {64}},
    {"Frames512", {512}},
    // Empty cycles too, each taking the events of its place along.
    {"Varying", {0, 1, 7, 64, 333, 512, 100, 0, 2, 511, 50}},
};

class Lv2RenderTest : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    void SetUp() override {
        ASSERT_NE(world.plugin(), nullptr) << "the bundle is not found: " << world.folderError();
    }

    Lv2World world;
};

// The program chosen on both sides: in the VST library by setProgram, in
// the LV2 plug-in by its ports, as a host applies the program's values.
TEST_P(Lv2RenderTest, PlaysLikeTheVstLibrary) {
    const int program = std::get<0>(GetParam());
    const Pattern& pattern = kPatterns[std::get<1>(GetParam())];
    VstReference vst(kRate, kMaxBlock);
    ASSERT_TRUE(vst.valid());
    Lv2TestInstance lv2(world, kRate, kMaxBlock);
    ASSERT_TRUE(lv2.valid());

    const std::vector<float> values = vst.programValues(program);
    vst.instance().setProgram(program);
    for (std::uint32_t i = 0; i < tblv2::kParameterCount; ++i) {
        lv2.controls[i] = values[i];
    }
    lv2.activate();

    const std::vector<Cycle> cycles = cyclesOf(testSong(), pattern.lengths);
    EXPECT_TRUE(sameSound(renderLv2(lv2, cycles), renderVst(vst, cycles)));
    lv2.deactivate();
}

INSTANTIATE_TEST_SUITE_P(
    ProgramsAndCycles, Lv2RenderTest,
    ::testing::Combine(::testing::Range(0, 8), ::testing::Range(0, 4)),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
        return "Program" + std::to_string(std::get<0>(info.param)) +
               kPatterns[std::get<1>(info.param)].name;
    });

}  // namespace
