/*
 * Each colour mask becomes a shift and a maximum; pixelValue scales the three levels into their
 * fields and joins them with the fill bits, and store then splits that value into bytes in the
 * image's order.
 */
#include "x11_pixel_format.h"

X11PixelFormat::Channel::Channel(std::uint32_t mask) {
    // A zero mask would never end the loop below; leaving maximum at 0 makes place return 0.
    if (mask == 0) {
        return;
    }
    while ((mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    maximum = mask;
}

// With mask 0xF800 (shift 11, maximum 31), level 128 gives (128 * 31 + 127) / 255 = 16, placed as
// 0x8000.
std::uint32_t X11PixelFormat::Channel::place(std::uint8_t level) const {
    // 8 bits scaled to the mask's width, rounded (exact for 8-bit masks).
    const std::uint64_t scaled = (static_cast<std::uint64_t>(level) * maximum + 127) / 255;
    return static_cast<std::uint32_t>(scaled) << shift;
}

X11PixelFormat::X11PixelFormat(std::uint32_t redMask, std::uint32_t greenMask,
                               std::uint32_t blueMask, bool mostSignificantFirst, int depth)
    : red(redMask),
      green(greenMask),
      blue(blueMask),
      fillBits(depth == 32 ? ~(redMask | greenMask | blueMask) : 0u),
      msbFirst(mostSignificantFirst) {}

std::uint32_t X11PixelFormat::pixelValue(Pixel p) const {
    return red.place(pixelRed(p)) | green.place(pixelGreen(p)) | blue.place(pixelBlue(p)) |
           fillBits;
}

void X11PixelFormat::store(std::uint32_t value, unsigned char* out) const {
    if (msbFirst) {
        out[0] = static_cast<unsigned char>(value >> 24);
        out[1] = static_cast<unsigned char>(value >> 16);
        out[2] = static_cast<unsigned char>(value >> 8);
        out[3] = static_cast<unsigned char>(value);
    } else {
        out[0] = static_cast<unsigned char>(value);
        out[1] = static_cast<unsigned char>(value >> 8);
        out[2] = static_cast<unsigned char>(value >> 16);
        out[3] = static_cast<unsigned char>(value >> 24);
    }
}
