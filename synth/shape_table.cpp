/*
 * Samples tanh upward from -pi, crossing 0 at index 1024, excluding pi itself.
 */
#include "shape_table.h"

#include <cmath>

ShapeTable::ShapeTable() : values(kShapeTableSize) {
    for (int i = 0; i < kShapeTableSize; ++i) {
        const double x = 2.0 * kPi * i / kShapeTableSize - kPi;
        values[i] = static_cast<float>(std::tanh(x));
    }
}
