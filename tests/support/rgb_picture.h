// Pictures as tests compare them: 8-bit RGB, read from PNG files (libpng) or
// from a window on an X server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Xlib's Display, without its macros (None clashes with GoogleTest).
struct _XDisplay;

namespace tbtest {

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width x height x 3

    // 0xRRGGBB at (x, y); the caller keeps to the picture.
    std::uint32_t at(int x, int y) const {
        const std::uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
        return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    bool operator==(const RgbPicture& other) const {
        return width == other.width && height == other.height && rgb == other.rgb;
    }
};

// Any PNG file, composed over black where it is transparent. False if unreadable.
bool readPngFile(const std::string& path, RgbPicture& picture);

// The pixels of window (child windows included) as the server shows them.
// False when the server refuses (the window is not viewable).
bool captureWindow(_XDisplay* display, unsigned long window, int width, int height,
                   RgbPicture& picture);

}  // namespace tbtest
