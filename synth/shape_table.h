// The S-shaped curve that every envelope stage walks along.
//
// Entry i is tanh over -pi..pi sampled at 2048 points, computed in double
// precision and stored as float. The entries are constant data of the program
// (written by tools/make_shape_table.py, checked against the formula by the
// tests), so that making an engine computes nothing; every engine and voice
// reads the same table.
#pragma once

#include <array>

constexpr int kShapeTableSize = 2048;
constexpr double kPi = 3.14159265358979323846;

inline constexpr std::array<float, kShapeTableSize> kShapeTableValues = {
#include "shape_table_values.inc"
};

// The same entries widened to double (exactly), for the vector kernels' steps.
inline constexpr std::array<double, kShapeTableSize> kWideShapeTableValues = [] {
    std::array<double, kShapeTableSize> wide{};
    for (int i = 0; i < kShapeTableSize; ++i) wide[i] = kShapeTableValues[i];
    return wide;
}();

// The engine's view of the table.
class ShapeTable {
public:
    const float* data() const { return kShapeTableValues.data(); }
    float operator[](int index) const { return kShapeTableValues[index]; }
};
