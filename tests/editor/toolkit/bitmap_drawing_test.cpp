// A bitmap draws a rectangle of itself from an offset onto a context, over what
// is there with its per-pixel alpha (or replacing it, drawn opaque).
#include <gtest/gtest.h>

#include "bitmap.h"
#include "draw_context.h"
#include "toolkit_test_support.h"

namespace {

// Small bitmaps are drawn onto offscreen contexts and the resulting pixels inspected one by one.
// For placement and clipping, a bitmap pixel carries its own coordinates in red and green, so
// sourceAt can tell from a context pixel which bitmap pixel landed there. The alpha tests shrink
// to a single pixel and compare exact rounded sums. Opaque drawing is tested apart, because it
// uses the same premultiplied pixels but lets nothing of the context through.
const CColor kGround{100, 100, 100, 0};

class BitmapDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Bitmap pixel (x, y) is opaque with red 10 x + 1, green 10 y + 1.
        bitmap = new CBitmap(5, 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                bitmap->setPixel(x, y,
                                 CColor{static_cast<std::uint8_t>(10 * x + 1),
                                        static_cast<std::uint8_t>(10 * y + 1), 0, 0},
                                 255);
            }
        }
    }
    void TearDown() override { bitmap->forget(); }

    // Which bitmap pixel landed at (x, y), or (-1, -1) for the untouched ground.
    static CPoint sourceAt(const CDrawContext& context, int x, int y) {
        const Pixel p = context.pixelAt(x, y);
        // The ground has blue 100 and the bitmap's pixels blue 0, so the two cannot be confused.
        if (p == solidPixel(kGround)) {
            return {-1, -1};
        }
        // This undoes the coding from SetUp: red 31 and green 21 give (3, 2).
        return {(pixelRed(p) - 1) / 10, (pixelGreen(p) - 1) / 10};
    }

    CBitmap* bitmap = nullptr;
};

// rect is in context coordinates; offset is the bitmap pixel that belongs at the rectangle's top
// left corner.
struct Placement {
    CRect rect;
    CPoint offset;
};

void PrintTo(const Placement& p, std::ostream* out) { *out << p.rect << " from " << p.offset; }

// BitmapDrawingTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BitmapPlacementTest : public BitmapDrawingTest,
                            public ::testing::WithParamInterface<Placement> {};

TEST_P(BitmapPlacementTest, ContextPixelShowsBitmapPixelFromTheOffset) {
    const Placement placement = GetParam();
    COffscreenContext context(nullptr, 8, 7, kGround);
    bitmap->draw(&context, placement.rect, placement.offset);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 8; ++x) {
            // For the rectangle (2, 1, 5, 3) from offset (1, 2), context pixel (3, 2) must show
            // bitmap pixel (2, 3).
            const CPoint source(placement.offset.x + x - placement.rect.left,
                                placement.offset.y + y - placement.rect.top);
            const bool inRect = x >= placement.rect.left && x < placement.rect.right &&
                                y >= placement.rect.top && y < placement.rect.bottom;
            // Where the rectangle reaches beyond the bitmap the ground must stay. With offset (-1,
            // -1) the rectangle's first row and column are untouched, and bitmap pixel (0, 0)
            // lands one to the right and one down.
            const bool inBitmap = source.x >= 0 && source.x < 5 && source.y >= 0 && source.y < 4;
            const CPoint expected = inRect && inBitmap ? source : CPoint(-1, -1);
            EXPECT_EQ(sourceAt(context, x, y), expected) << "at " << x << "," << y;
        }
    }
}

// The offset near the end leaves only 2 x 2 bitmap pixels for a 4 x 4 rectangle, and the empty
// rectangle must draw nothing although it has a height.
INSTANTIATE_TEST_SUITE_P(
    RectanglesAndOffsets, BitmapPlacementTest,
    ::testing::Values(Placement{CRect(0, 0, 5, 4), CPoint(0, 0)},    // whole bitmap
                      Placement{CRect(2, 1, 5, 3), CPoint(1, 2)},    // a part from an offset
                      Placement{CRect(1, 1, 8, 7), CPoint(0, 0)},    // rect larger than bitmap
                      Placement{CRect(6, 5, 10, 9), CPoint(0, 0)},   // over the context's edge
                      Placement{CRect(-2, -1, 3, 3), CPoint(0, 0)},  // left of and above it
                      Placement{CRect(0, 0, 4, 4), CPoint(3, 2)},    // offset near the end
                      Placement{CRect(0, 0, 3, 3), CPoint(-1, -1)},  // offset before the start
                      Placement{CRect(3, 3, 3, 6), CPoint(0, 0)}));  // empty rect

TEST_F(BitmapDrawingTest, StaysInsideTheClipRectangle) {
    COffscreenContext context(nullptr, 8, 7, kGround);
    context.setClipRect(CRect(1, 1, 3, 2));
    bitmap->draw(&context, CRect(0, 0, 5, 4));
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Right and bottom are excluded, so this clip is just the pixels (1, 1) and (2, 1).
            // They show their own bitmap pixels: clipping cuts the picture without moving it.
            const bool inClip = x >= 1 && x < 3 && y == 1;
            EXPECT_EQ(sourceAt(context, x, y), inClip ? CPoint(x, y) : CPoint(-1, -1));
        }
    }
}

// straight is the colour before premultiplying. Its fourth byte plays no part, since alpha is
// given separately.
struct Blend {
    CColor straight;
    std::uint8_t alpha;
    CColor under;
    CColor expected;
};

// The cast makes the alpha print as a number; a std::uint8_t would be written as a character.
void PrintTo(const Blend& b, std::ostream* out) {
    *out << b.straight << " at alpha " << int(b.alpha) << " over " << b.under;
}

class BitmapAlphaTest : public ::testing::TestWithParam<Blend> {};

// Rounding happens twice, in setPixel and again in draw. Green 255 at alpha 128 is stored as 128;
// over green 100 the draw adds 100 x 127 / 255 = 49.8, rounded to 50, which makes 178.
TEST_P(BitmapAlphaTest, LaysPremultipliedPixelsOverTheContext) {
    const Blend blend = GetParam();
    CBitmap* pixel = new CBitmap(1, 1);
    pixel->setPixel(0, 0, blend.straight, blend.alpha);
    COffscreenContext context(nullptr, 1, 1, blend.under);
    pixel->draw(&context, CRect(0, 0, 1, 1));
    EXPECT_EQ(colorOf(context.pixelAt(0, 0)), blend.expected);
    pixel->forget();
}

// source premultiplied + under x (255 - alpha) / 255, rounded.
INSTANTIATE_TEST_SUITE_P(
    AlphaLevels, BitmapAlphaTest,
    ::testing::Values(Blend{{255, 0, 0, 0}, 255, {0, 0, 255, 0}, {255, 0, 0, 255}},
                      Blend{{255, 0, 0, 0}, 0, {0, 0, 255, 0}, {0, 0, 255, 255}},
                      Blend{{255, 255, 255, 0}, 128, {0, 0, 0, 0}, {128, 128, 128, 255}},
                      Blend{{0, 255, 0, 0}, 128, {200, 100, 50, 0}, {100, 178, 25, 255}},
                      Blend{{20, 40, 60, 0}, 64, {255, 255, 255, 0}, {196, 201, 206, 255}}));

TEST(BitmapOpaqueDrawing, ReplacesThePixelsAndIgnoresAlpha) {
    CBitmap* pixel = new CBitmap(2, 1);
    // Only the first pixel is set; the second keeps the fully transparent state a new bitmap
    // starts with.
    pixel->setPixel(0, 0, CColor{0, 255, 0, 0}, 128);
    COffscreenContext context(nullptr, 2, 1, CColor{200, 100, 50, 0});
    pixel->drawOpaque(&context, CRect(0, 0, 2, 1));
    // The stored premultiplied green of 128 is copied as it is, not turned back into 255, and the
    // context pixel ends up solid.
    EXPECT_EQ(colorOf(context.pixelAt(0, 0)), (CColor{0, 128, 0, 255}));
    EXPECT_EQ(colorOf(context.pixelAt(1, 0)), (CColor{0, 0, 0, 255}));  // transparent became black
    pixel->forget();
}

}  // namespace
