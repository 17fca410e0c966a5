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

// The size a PNG declares, read from its header without decoding: the
// signature, an IHDR chunk first and a chain of whole chunks up to IEND.
// False (and 0 x 0) for data that is not laid out so.
bool readPngSize(const unsigned char* data, std::size_t size, int& width, int& height);

// How many times decodePng has been called in this program, for tests that
// show when decoding happens.
long pngDecodeCount();
