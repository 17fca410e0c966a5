// Writing an RGB image as a PNG file (libpng).
#pragma once

#include <string>

#include "host_window.h"

namespace tbhost {

// Writes image as an 8-bit RGB PNG at path. False, with a message in *error,
// when the file cannot be written.
bool writeRgbPng(const std::string& path, const RgbImage& image, std::string* error);

}  // namespace tbhost
