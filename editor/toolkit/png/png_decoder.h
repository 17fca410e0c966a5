// PNG bytes to premultiplied 32-bit pixels, through libpng. Only CBitmap uses it.
#pragma once

#include <cstddef>
#include <vector>

#include "color.h"

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;  // width x height, rows top to bottom
};

// Any PNG colour type and bit depth; false (and an empty image) for data that
// is not a readable PNG.
bool decodePng(const unsigned char* data, std::size_t size, DecodedImage& image);
