// Pixels become X image bytes for the visual's masks, depth and byte order.
#include "x11_pixel_format.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// One visual's description with the expected result for a single fixed pixel. The value and the
// bytes are expected separately, so a failure shows whether the mask placement or the byte order
// went wrong.
struct FormatCase {
    const char* what;
    std::uint32_t red;
    std::uint32_t green;
    std::uint32_t blue;
    bool msbFirst;
    int depth;
    std::uint32_t value;                 // of the pixel (r 0x12, g 0x34, b 0x56)
    std::array<unsigned char, 4> bytes;  // as stored in a 32-bit image
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormatCase. Without it a failing case would be printed as raw bytes of the struct.
void PrintTo(const FormatCase& f, std::ostream* out) { *out << f.what; }

class X11PixelFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(X11PixelFormatTest, PlacesChannelsByMaskAndBytesByOrder) {
    const FormatCase f = GetParam();
    X11PixelFormat format(f.red, f.green, f.blue, f.msbFirst, f.depth);
    // 0x80 appears in no expected value, so an alpha that leaked into the result would fail the
    // case.
    const Pixel pixel = makePixel(0x12, 0x34, 0x56, 0x80);  // the alpha is not shown
    EXPECT_EQ(format.pixelValue(pixel), f.value) << f.what;
    // Zeroed first, so a byte that store leaves alone compares as 0.
    std::array<unsigned char, 4> stored{};
    format.store(format.pixelValue(pixel), stored.data());
    EXPECT_EQ(stored, f.bytes) << f.what;
}

// The two depth 24 cases share the value 0x00123456 and differ only in byte order: 56 34 12 00
// against 00 12 34 56. At depth 32 the bits outside the three masks are expected to be set,
// wherever they lie: the top byte for ARGB, the lowest for the RGBA masks. In the 5-6-5 case green
// tells rounding from cutting: 0x34 is 52, and 52 * 63 / 255 = 12.8 gives 13, not 12. The fields
// add up to 4096 + 416 + 10 = 0x11aa, stored low byte first.
INSTANTIATE_TEST_SUITE_P(
    Visuals, X11PixelFormatTest,
    ::testing::Values(FormatCase{"depth 24, LSB first",
                                 0xff0000,
                                 0x00ff00,
                                 0x0000ff,
                                 false,
                                 24,
                                 0x00123456,
                                 {0x56, 0x34, 0x12, 0x00}},
                      FormatCase{"depth 24, MSB first",
                                 0xff0000,
                                 0x00ff00,
                                 0x0000ff,
                                 true,
                                 24,
                                 0x00123456,
                                 {0x00, 0x12, 0x34, 0x56}},
                      FormatCase{"depth 32 ARGB: alpha byte set",
                                 0xff0000,
                                 0x00ff00,
                                 0x0000ff,
                                 false,
                                 32,
                                 0xff123456,
                                 {0x56, 0x34, 0x12, 0xff}},
                      FormatCase{"depth 32, MSB first",
                                 0xff0000,
                                 0x00ff00,
                                 0x0000ff,
                                 true,
                                 32,
                                 0xff123456,
                                 {0xff, 0x12, 0x34, 0x56}},
                      FormatCase{"BGR masks",
                                 0x0000ff,
                                 0x00ff00,
                                 0xff0000,
                                 false,
                                 24,
                                 0x00563412,
                                 {0x12, 0x34, 0x56, 0x00}},
                      FormatCase{"RGBA masks in the top bytes",
                                 0xff000000,
                                 0x00ff0000,
                                 0x0000ff00,
                                 false,
                                 32,
                                 0x123456ff,
                                 {0xff, 0x56, 0x34, 0x12}},
                      // 5-6-5: 0x12 -> 2, 0x34 -> 13, 0x56 -> 10 (rounded to the mask's width)
                      FormatCase{"depth 16, 5-6-5",
                                 0xf800,
                                 0x07e0,
                                 0x001f,
                                 false,
                                 16,
                                 (2u << 11) | (13u << 5) | 10u,
                                 {0xaa, 0x11, 0x00, 0x00}}));

TEST(X11PixelFormat, FullAndZeroLevelsReachTheMaskLimits) {
    X11PixelFormat format(0xf800, 0x07e0, 0x001f, false, 16);
    // Level 255 has to fill its field completely: 31, 63 and 31 side by side make 0xffff. Scaling
    // that stopped one short would never show pure white.
    EXPECT_EQ(format.pixelValue(makePixel(255, 255, 255, 255)), 0xffffu);
    EXPECT_EQ(format.pixelValue(makePixel(0, 0, 0, 255)), 0u);
    // Full red is 31 << 11 = 0xf800; a larger result would have spilled out of the field, and a
    // set lower bit would belong to green or blue.
    EXPECT_EQ(format.pixelValue(makePixel(255, 0, 0, 255)), 0xf800u);
}

}  // namespace
