/*
 * Checks the shape table in three ways: against tanh recomputed in long double by expect::entry,
 * against literal values that need no formula here, and by its shape, strictly rising and odd
 * about entry 1024. The double table of the vector kernels is held to the same recomputed floats,
 * which ties both tables together without comparing them directly.
 */
#include "shape_table.h"

#include <gtest/gtest.h>

#include <utility>

#include "synth_expectations.h"

namespace {

TEST(ShapeTable, EveryEntryIsTanhOverMinusPiToPiRoundedToFloat) {
    const ShapeTable table;
    for (int i = 0; i < kShapeTableSize; ++i) {
        EXPECT_EQ(table[i], static_cast<float>(expect::entry(i))) << "entry " << i;
    }
}

TEST(ShapeTable, TheKernelsWideTableHoldsTheSameEntries) {
    // The vector kernels step with the double table: each entry must be the
    // float entry, widened exactly, or their steps would leave the voices'.
    for (int i = 0; i < kShapeTableSize; ++i) {
        EXPECT_EQ(kWideShapeTableValues[i], static_cast<double>(static_cast<float>(expect::entry(i))))
            << "entry " << i;
    }
}

struct KnownEntry {
    int index;
    double value;
    double tolerance;
};

TEST(ShapeTable, MatchesTheKnownEntries) {
    const ShapeTable table;
    // Entry 1024 is tanh(pi - pi), exactly 0, so it is allowed no tolerance; the two ends are
    // given to five decimals.
    const KnownEntry cases[] = {
        {0, -0.99627, 5e-6},
        {1024, 0.0, 0.0},
        {2047, 0.99625, 5e-6},
    };
    for (const KnownEntry& c : cases) {
        EXPECT_NEAR(table[c.index], c.value, c.tolerance) << "entry " << c.index;
    }
    // Exact floats, worked out to 50 digits and rounded to the nearest float.
    const std::pair<int, float> exact[] = {
        {0, -0x1.fe176p-1f},    {1, -0x1.fe146p-1f},    {256, -0x1.f6e20cp-1f},
        {512, -0x1.d594fep-1f}, {683, -0x1.8f856cp-1f}, {1023, -0x1.921f62p-9f},
        {1025, 0x1.921f62p-9f}, {1536, 0x1.d594fep-1f}, {2000, 0x1.fd7072p-1f},
        {2047, 0x1.fe146p-1f},
    };
    for (const auto& [index, value] : exact) {
        EXPECT_EQ(table[index], value) << "entry " << index;
    }
}

TEST(ShapeTable, CurveRunsFromJustAboveZeroToJustBelowOne) {
    const ShapeTable table;
    // (t + 1) / 2 maps the table's -1..1 to a level: (-0.99627 + 1) / 2 is about 0.00186.
    const double first = (table[0] + 1.0) / 2.0;
    const double last = (table[kShapeTableSize - 1] + 1.0) / 2.0;
    EXPECT_NEAR(first, 0.0018640, 5e-8);
    EXPECT_NEAR(last, 0.99812, 1e-5);
    EXPECT_GT(first, 0.0);
    EXPECT_LT(last, 1.0);
}

TEST(ShapeTable, RisesStrictlyAndIsSymmetricAboutTheMiddle) {
    const ShapeTable table;
    for (int i = 1; i < kShapeTableSize; ++i) EXPECT_LT(table[i - 1], table[i]) << "entry " << i;
    // The last pair is entries 2047 and 1; entry 0, at -pi, has no partner because the table stops
    // one step short of +pi.
    for (int k = 1; k < 1024; ++k) {
        EXPECT_NEAR(table[1024 + k], -table[1024 - k], 1e-7) << "offset " << k;
    }
}

}  // namespace
