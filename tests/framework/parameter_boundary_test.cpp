// The host's setParameter at the framework's boundary: every value is held to
// the interface's 0..1 before anything stores it, and a value that is not a
// number leaves the parameter as it was, in the current values and the program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host_call_buffers.h"
#include "hostile_values.h"
#include "plugin_fixture.h"

namespace tbtest {
namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

class ParameterBoundary : public GenericPluginTest,
                          public ::testing::WithParamInterface<HostileValue> {};

TEST_P(ParameterBoundary, EveryParameterReadsTheHeldValue) {
    const HostileValue& hostile = GetParam();
    plugin->setProgram(2);
    for (VstInt32 i = 0; i < 12; ++i) {
        plugin->setParameter(i, 0.25f);
        plugin->setParameter(i, hostile.value);
        const float expected = hostile.keepsPrevious ? 0.25f : hostile.clamped;
        EXPECT_TRUE(sameBits(plugin->getParameter(i), expected))
            << "parameter " << i << " reads " << plugin->getParameter(i);
    }
    // The program holds the same values: selecting it again gives them back.
    plugin->setProgram(0);
    plugin->setProgram(2);
    for (VstInt32 i = 0; i < 12; ++i) {
        const float expected = hostile.keepsPrevious ? 0.25f : hostile.clamped;
        EXPECT_TRUE(sameBits(plugin->getParameter(i), expected)) << "program entry " << i;
    }
}

// A host that runs with denormals taken as zero: a negative denormal compares
// as zero there, but must not be stored as it came.
TEST_P(ParameterBoundary, HeldAlsoWhenTheHostTakesDenormalsAsZero) {
    const HostileValue& hostile = GetParam();
    const unsigned saved = floatControlState();
    plugin->setParameter(6, 0.25f);
    setFloatControlState(saved | kFlushDenormalsBits);
    plugin->setParameter(6, hostile.value);
    setFloatControlState(saved);
    const float expected = hostile.keepsPrevious ? 0.25f : hostile.clamped;
    const float read = plugin->getParameter(6);
    // A positive denormal is zero to such a host: either is right.
    const bool positiveDenormal =
        std::fpclassify(hostile.value) == FP_SUBNORMAL && !std::signbit(hostile.value);
    EXPECT_TRUE(sameBits(read, expected) || (positiveDenormal && sameBits(read, 0.0f))) << read;
}

INSTANTIATE_TEST_SUITE_P(HostileValues, ParameterBoundary, ::testing::ValuesIn(hostileValues()));

TEST_F(GenericPluginTest, ValuesInsideTheRangePassUnchanged) {
    for (float value : {0.0f, 1.0f, 0.5f, 0.1f, 0.999999f, 1e-7f}) {
        plugin->setParameter(4, value);
        EXPECT_TRUE(sameBits(plugin->getParameter(4), value)) << value;
    }
}

}  // namespace
}  // namespace tbtest
