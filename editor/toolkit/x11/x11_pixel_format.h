// Turning the toolkit's pixels into pixel values of the window's visual
// (TrueColor masks of any width) and into the bytes of a 32-bit X image in
// either byte order. Kept free of Xlib so it can be checked on its own.
#pragma once

#include <cstdint>

#include "color.h"

class X11PixelFormat {
public:
    // The visual's colour masks, the image's byte order (true: most significant
    // byte first) and the visual's depth. On a depth-32 visual the bits outside
    // the three masks (its alpha byte) are set, so the window shows opaque.
    X11PixelFormat(std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask,
                   bool mostSignificantFirst, int depth);

    // The visual's pixel value for a pixel's red, green and blue.
    std::uint32_t pixelValue(Pixel p) const;
    // Stores a pixel value as the 4 bytes of a 32-bit image pixel.
    void store(std::uint32_t value, unsigned char* out) const;

private:
    struct Channel {
        explicit Channel(std::uint32_t mask);
        std::uint32_t place(std::uint8_t level) const;

        int shift = 0;
        std::uint32_t maximum = 0;  // the mask shifted down
    };

    Channel red;
    Channel green;
    Channel blue;
    std::uint32_t fillBits;
    bool msbFirst;
};
