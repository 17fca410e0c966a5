// Colours and the toolkit's 32-bit pixels.
#pragma once

#include <cstdint>

// 8-bit red, green and blue, and a fourth byte. The drawing context paints
// colours solid: fills and drawPoint ignore the fourth byte, so a colour written
// as (r, g, b, 0) still covers what lies under it.
struct CColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;

    constexpr bool operator==(const CColor& other) const {
        return red == other.red && green == other.green && blue == other.blue &&
               alpha == other.alpha;
    }
    constexpr bool operator!=(const CColor& other) const { return !(*this == other); }
};

// One pixel of a surface or bitmap: premultiplied alpha, packed 0xAARRGGBB.
using Pixel = std::uint32_t;

constexpr std::uint8_t pixelAlpha(Pixel p) { return static_cast<std::uint8_t>(p >> 24); }
constexpr std::uint8_t pixelRed(Pixel p) { return static_cast<std::uint8_t>(p >> 16); }
constexpr std::uint8_t pixelGreen(Pixel p) { return static_cast<std::uint8_t>(p >> 8); }
constexpr std::uint8_t pixelBlue(Pixel p) { return static_cast<std::uint8_t>(p); }

constexpr Pixel makePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          std::uint8_t alpha) {
    return (static_cast<Pixel>(alpha) << 24) | (static_cast<Pixel>(red) << 16) |
           (static_cast<Pixel>(green) << 8) | static_cast<Pixel>(blue);
}

constexpr std::uint8_t kOpaque = 255;

// The colour painted solid (the fourth byte dropped, the pixel made opaque).
constexpr Pixel solidPixel(const CColor& c) { return makePixel(c.red, c.green, c.blue, kOpaque); }

// Scales a straight-alpha channel to premultiplied form, rounding to nearest.
constexpr std::uint8_t premultiply(std::uint8_t channel, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((channel * alpha + 127) / 255);
}

// Premultiplied "over": the source laid on the destination with its own alpha.
constexpr Pixel blendOver(Pixel source, Pixel destination) {
    const unsigned sourceAlpha = pixelAlpha(source);
    if (sourceAlpha == kOpaque) {
        return source;
    }
    const unsigned keep = 255 - sourceAlpha;
    auto mix = [keep](unsigned s, unsigned d) {
        const unsigned sum = s + (d * keep + 127) / 255;
        return static_cast<std::uint8_t>(sum < 255 ? sum : 255);
    };
    return makePixel(mix(pixelRed(source), pixelRed(destination)),
                     mix(pixelGreen(source), pixelGreen(destination)),
                     mix(pixelBlue(source), pixelBlue(destination)),
                     mix(sourceAlpha, pixelAlpha(destination)));
}
