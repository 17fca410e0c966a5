// CBitmap decodes its PNG resource into premultiplied 32-bit pixels.
#include <gtest/gtest.h>

#include <vector>

#include "bitmap.h"
#include "png_decoder.h"
#include "toolkit_test_support.h"

namespace {

// The table cases give a resource and its pixels written out after premultiplication, so decoding
// and multiplying are checked in one comparison. The tests after them watch pngDecodeCount to pin
// down when decoding happens: not for the size, once at the first pixel read or draw, and not
// again for a later draw. Unusable resources go through the same calls and must behave as a 0 x 0
// bitmap. Bitmaps made in code share the pixel access but take straight colours through setPixel.
struct Decoded {
    long id;
    const char* what;
    int width;
    int height;
    std::vector<CColor> pixels;  // premultiplied red, green, blue, alpha, row by row
};

// GoogleTest finds this overload by argument type and prints the short label instead of the raw
// contents of the case.
void PrintTo(const Decoded& d, std::ostream* out) { *out << d.what; }

class BitmapDecodingTest : public ::testing::TestWithParam<Decoded> {};

TEST_P(BitmapDecodingTest, GivesSizeAndPremultipliedPixels) {
    const Decoded& expected = GetParam();
    CBitmap* bitmap = new CBitmap(expected.id);
    EXPECT_EQ(bitmap->getWidth(), expected.width) << expected.what;
    EXPECT_EQ(bitmap->getHeight(), expected.height) << expected.what;
    EXPECT_EQ(bitmap->getResourceId(), expected.id);
    // The loop below indexes the vector by width and height, so a table entry with too few pixels
    // has to stop the test here.
    ASSERT_EQ(expected.pixels.size(), static_cast<size_t>(expected.width * expected.height));
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            EXPECT_EQ(colorOf(bitmap->getPixel(x, y)), expected.pixels[y * expected.width + x])
                << expected.what << " at " << x << "," << y;
        }
    }
    bitmap->forget();
}

// Premultiplying is channel x alpha / 255, rounded: 200 at alpha 1 is 0.78 and becomes 1, while
// 100 is 0.39 and becomes 0. At alpha 0 the colour is lost altogether. Images without transparency
// get alpha 255, and the palette's 200 at alpha 51 becomes 40.
INSTANTIATE_TEST_SUITE_P(
    ColourTypes, BitmapDecodingTest,
    ::testing::Values(
        // Straight (255,0,0,255) (0,255,0,128) (0,0,255,0) / (255,255,255,64)
        // (10,20,30,255) (200,100,50,1).
        Decoded{kPixelsImage,
                "RGBA",
                3,
                2,
                {{255, 0, 0, 255},
                 {0, 128, 0, 128},
                 {0, 0, 0, 0},
                 {64, 64, 64, 64},
                 {10, 20, 30, 255},
                 {1, 0, 0, 1}}},
        Decoded{kRgbImage, "RGB", 2, 1, {{1, 2, 3, 255}, {250, 251, 252, 255}}},
        Decoded{kGray16Image, "16-bit grey", 2, 1, {{0, 0, 0, 255}, {128, 128, 128, 255}}},
        // Palette (10,20,30) opaque and (200,0,0) at alpha 51.
        Decoded{kPaletteImage,
                "palette with transparency",
                2,
                1,
                {{10, 20, 30, 255}, {40, 0, 0, 51}}}));

TEST(BitmapDecoding, SizeComesFromTheHeaderAndPixelsAreDecodedOnFirstUse) {
    // The counter may already have been raised by other tests, so only the difference from this
    // value counts.
    const long before = pngDecodeCount();
    CBitmap* bitmap = new CBitmap(kPixelsImage);
    EXPECT_EQ(bitmap->getWidth(), 3);
    EXPECT_EQ(bitmap->getHeight(), 2);
    EXPECT_EQ(pngDecodeCount(), before);

    EXPECT_EQ(colorOf(bitmap->getPixel(0, 0)), (CColor{255, 0, 0, 255}));
    EXPECT_EQ(pngDecodeCount(), before + 1);
    // Drawing after a pixel has been read must reuse the decoded pixels, so the count stays at one
    // more than before.
    COffscreenContext context(nullptr, 3, 2, CColor{0, 0, 0, 0});
    bitmap->draw(&context, CRect(0, 0, 3, 2));
    EXPECT_EQ(pngDecodeCount(), before + 1);
    bitmap->forget();
}

TEST(BitmapDecoding, DrawingDecodesAsReadingAPixelDoes) {
    const long before = pngDecodeCount();
    CBitmap* bitmap = new CBitmap(kRgbImage);
    COffscreenContext context(nullptr, 2, 1, CColor{9, 9, 9, 0});
    // Here the draw is the first use, so it has to trigger the decoding itself.
    bitmap->drawOpaque(&context, CRect(0, 0, 2, 1));
    EXPECT_EQ(pngDecodeCount(), before + 1);
    EXPECT_EQ(context.pixelAt(1, 0), solidPixel(CColor{250, 251, 252, 0}));
    bitmap->forget();
}

TEST(BitmapDecoding, FilmStripKeepsItsRowsInOrder) {
    CBitmap* strip = new CBitmap(kStripImage);
    ASSERT_EQ(strip->getWidth(), 4);
    ASSERT_EQ(strip->getHeight(), 15);
    for (int y = 0; y < 15; ++y) {
        // The strip is five frames of three rows. Row 7 lies in frame 2, so red is 10 + 80 = 90
        // and green 255 - 80 = 175; swapped or flipped rows would break this sequence.
        const int frame = y / 3;
        EXPECT_EQ(colorOf(strip->getPixel(3, y)),
                  (CColor{static_cast<std::uint8_t>(10 + 40 * frame),
                          static_cast<std::uint8_t>(255 - 40 * frame), 7, 255}))
            << "row " << y;
    }
    strip->forget();
}

class UnusableResourceTest : public ::testing::TestWithParam<long> {};

TEST_P(UnusableResourceTest, GivesAnEmptyBitmapThatDrawsNothing) {
    CBitmap* bitmap = new CBitmap(GetParam());
    EXPECT_EQ(bitmap->getWidth(), 0);
    EXPECT_EQ(bitmap->getHeight(), 0);
    // Even (0, 0) lies outside an empty bitmap, and reading outside gives 0.
    EXPECT_EQ(bitmap->getPixel(0, 0), 0u);

    const CColor ground{9, 8, 7, 0};
    // The context is filled with a known colour, so a single pixel written by either kind of
    // drawing shows up in the loop below.
    COffscreenContext context(nullptr, 6, 5, ground);
    bitmap->draw(&context, CRect(0, 0, 6, 5));
    bitmap->drawOpaque(&context, CRect(0, 0, 6, 5));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(context.pixelAt(x, y), solidPixel(ground));
        }
    }
    bitmap->forget();
}

INSTANTIATE_TEST_SUITE_P(MissingNotAnImageTruncatedOrOfAnotherType, UnusableResourceTest,
                         ::testing::Values(999L, 128L, kBrokenImage, kTruncatedImage, kDataResource,
                                           -1L));

TEST(BitmapInCode, StartsTransparentAndStoresPixelsPremultiplied) {
    CBitmap* bitmap = new CBitmap(3, 2);
    EXPECT_EQ(bitmap->getWidth(), 3);
    EXPECT_EQ(bitmap->getHeight(), 2);
    EXPECT_EQ(bitmap->getPixel(2, 1), 0u);
    // Alpha comes from the last argument, not from the colour's fourth byte, which is 0 here. At
    // 128, red 200 becomes 100.4 and is stored as 100, and green 100 becomes 50.
    bitmap->setPixel(1, 1, CColor{200, 100, 0, 0}, 128);
    EXPECT_EQ(colorOf(bitmap->getPixel(1, 1)), (CColor{100, 50, 0, 128}));
    bitmap->setPixel(3, 0, CColor{1, 1, 1, 0}, 255);  // outside: ignored
    EXPECT_EQ(bitmap->getPixel(3, 0), 0u);
    bitmap->forget();

    // One zero dimension empties the bitmap as a whole: the height of 7 is not kept.
    CBitmap* empty = new CBitmap(0, 7);
    EXPECT_EQ(empty->getWidth(), 0);
    EXPECT_EQ(empty->getHeight(), 0);
    empty->forget();
}

}  // namespace
