// Writing pixels to a PNG file (for looking at a rendered frame).
#pragma once

#include <string>

#include "color.h"

// Writes width x height premultiplied pixels (stride pixels per row) as an
// 8-bit RGBA PNG at path; false if the file cannot be written.
bool writePngFile(const std::string& path, const Pixel* pixels, int width, int height, int stride);
