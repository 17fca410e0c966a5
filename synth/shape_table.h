// The S-shaped curve that every envelope stage walks along.
//
// One table per engine, built at construction and read by all voices. Entry i
// is tanh over -pi..pi sampled at 2048 points, computed in double precision and
// stored as float.
#pragma once

#include <vector>

constexpr int kShapeTableSize = 2048;
constexpr double kPi = 3.14159265358979323846;

class ShapeTable {
public:
    // Allocates and fills the table; call only outside the audio thread.
    ShapeTable();

    const float* data() const { return values.data(); }
    float operator[](int index) const { return values[index]; }

private:
    std::vector<float> values;
};
