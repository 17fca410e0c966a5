// The drawing context: single pixels, the rectangle fill with its edge rule,
// offscreen surfaces and copying them onto another context.
#include "draw_context.h"

#include <gtest/gtest.h>

#include "mouse_state.h"
#include "toolkit_test_support.h"

namespace {

// The tests draw on small offscreen surfaces and read back the pixels with getPoint, those that
// should be untouched as well as the painted ones. Colours go in with various fourth bytes and
// come out with 255, because surface pixels are solid. Fills, points and copies are each tried at
// the surface edges and against a clip rectangle. The last tests turn to the mouse, which a
// context reads through the window of the frame it was given, or as idle when it has no frame.
const CColor kGround{1, 2, 3, 0};
const CColor kPaint{200, 150, 100, 0};

// Both rectangles are in surface coordinates. painted is worked out by hand and already cut to the
// 12 x 10 surface; an empty one means that nothing may change.
struct FillCase {
    CRect rect;
    // The painted pixels: x from left to right - 1, y from top to bottom - 1.
    CRect painted;
};

void PrintTo(const FillCase& f, std::ostream* out) { *out << f.rect; }

class FillRectTest : public ::testing::TestWithParam<FillCase> {};

// fillRect paints from left + 1 and top + 1, unlike bitmap drawing, which includes the left column
// and top row. The rectangle (2, 3, 6, 5) gives columns 3 to 5 of row 4, three pixels in all.
TEST_P(FillRectTest, LeavesLeftColumnAndTopRowAndStopsBeforeRightAndBottom) {
    const FillCase fill = GetParam();
    COffscreenContext context(nullptr, 12, 10, kGround);
    context.setFillColor(kPaint);
    context.fillRect(fill.rect);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool painted = x >= fill.painted.left && x < fill.painted.right &&
                                 y >= fill.painted.top && y < fill.painted.bottom;
            const CColor expected = painted ? CColor{200, 150, 100, 255} : CColor{1, 2, 3, 255};
            EXPECT_EQ(context.getPoint(CPoint(x, y)), expected)
                << fill.rect << " at " << x << "," << y;
        }
    }
}

// The rule applies to the rectangle as given, before it is cut to the surface. From (-4, -4) the
// skipped column and row lie outside, so painting starts at 0 and not at 1. From (9, 7) they lie
// inside, so it starts at (10, 8).
INSTANTIATE_TEST_SUITE_P(
    Rectangles, FillRectTest,
    ::testing::Values(FillCase{CRect(0, 0, 10, 10), CRect(1, 1, 10, 10)},  // 9 x 9 of a 10 x 10
                      FillCase{CRect(2, 3, 6, 5), CRect(3, 4, 6, 5)},
                      FillCase{CRect(4, 4, 6, 6), CRect(5, 5, 6, 6)},       // 2 x 2: one pixel
                      FillCase{CRect(4, 4, 5, 5), CRect()},                 // 1 x 1: nothing
                      FillCase{CRect(6, 2, 6, 8), CRect()},                 // no width
                      FillCase{CRect(8, 8, 3, 3), CRect()},                 // turned inside out
                      FillCase{CRect(-4, -4, 3, 2), CRect(0, 0, 3, 2)},     // past the top left
                      FillCase{CRect(9, 7, 20, 20), CRect(10, 8, 12, 10)},  // past the bottom right
                      FillCase{CRect(0, 0, 12, 10), CRect(1, 1, 12, 10)}));  // whole surface

TEST(FillRect, KeepsToTheClipRectangle) {
    COffscreenContext context(nullptr, 6, 6, kGround);
    context.setFillColor(kPaint);
    // The clip ends before column 3, so column 2 is the last one painted and column 3 keeps the
    // ground's red of 1.
    context.setClipRect(CRect(0, 0, 3, 6));
    context.fillRect(CRect(0, 0, 6, 6));
    EXPECT_EQ(context.getPoint(CPoint(2, 2)).red, 200);
    EXPECT_EQ(context.getPoint(CPoint(3, 2)).red, 1);
    // After the reset the same fill must reach the far corner of the surface.
    context.resetClipRect();
    context.fillRect(CRect(0, 0, 6, 6));
    EXPECT_EQ(context.getPoint(CPoint(5, 5)).red, 200);
}

TEST(DrawPoint, PaintsOnePixelSolidAndIgnoresTheFourthByte) {
    COffscreenContext context(nullptr, 4, 3, kGround);
    context.drawPoint(CPoint(2, 1), CColor{10, 20, 30, 0});
    EXPECT_EQ(context.getPoint(CPoint(2, 1)), (CColor{10, 20, 30, 255}));
    // A fourth byte of 7 must not act as alpha: the new colour replaces the old one without
    // mixing.
    context.drawPoint(CPoint(2, 1), CColor{40, 50, 60, 7});
    EXPECT_EQ(context.getPoint(CPoint(2, 1)), (CColor{40, 50, 60, 255}));
    EXPECT_EQ(context.getPoint(CPoint(1, 1)), (CColor{1, 2, 3, 255}));
    EXPECT_EQ(context.getPoint(CPoint(3, 1)), (CColor{1, 2, 3, 255}));
}

TEST(DrawPoint, OutsideTheSurfaceOrClipChangesNothing) {
    COffscreenContext context(nullptr, 4, 3, kGround);
    // These are the first positions past each of the four sides, and one past a corner.
    const CPoint outside[] = {{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {4, 3}};
    for (const CPoint& p : outside) {
        context.drawPoint(p, kPaint);
        // Reading outside gives four zeros, which no pixel on the surface can return, since those
        // have 255 in the fourth byte.
        EXPECT_EQ(context.getPoint(p), (CColor{0, 0, 0, 0})) << p;
    }
    context.setClipRect(CRect(1, 1, 2, 2));
    context.drawPoint(CPoint(0, 0), kPaint);
    context.drawPoint(CPoint(1, 1), kPaint);
    // The clip limits drawing only; getPoint still reads pixels outside it.
    EXPECT_EQ(context.getPoint(CPoint(0, 0)).red, 1);
    EXPECT_EQ(context.getPoint(CPoint(1, 1)).red, 200);
    // This covers the earlier points as well: a write to (4, 0) that ran on into the next row
    // would show up at (0, 1).
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            if (x != 1 || y != 1) {
                EXPECT_EQ(context.getPoint(CPoint(x, y)), (CColor{1, 2, 3, 255}));
            }
        }
    }
}

TEST(OffscreenContext, StartsFilledWithItsColour) {
    COffscreenContext context(nullptr, 7, 5, CColor{140, 159, 176, 0});
    EXPECT_EQ(context.getWidth(), 7);
    EXPECT_EQ(context.getHeight(), 5);
    // The starting colour has to reach column 0 and row 0 too, which a fillRect over the same area
    // would leave out.
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(context.getPoint(CPoint(x, y)), (CColor{140, 159, 176, 255}));
        }
    }
}

// destRect is in destination coordinates; source is the surface pixel that belongs at its top left
// corner and may lie outside the surface.
struct CopyCase {
    CRect destRect;
    CPoint source;
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.destRect << " from " << c.source; }

class CopyFromTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyFromTest, DestinationRectShowsTheSurfaceFromTheSourcePoint) {
    const CopyCase copy = GetParam();
    // Source pixel (x, y) has red 10 x + 1 and green 10 y + 1.
    COffscreenContext source(nullptr, 5, 4, kGround);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            source.drawPoint(CPoint(x, y), CColor{static_cast<std::uint8_t>(10 * x + 1),
                                                  static_cast<std::uint8_t>(10 * y + 1), 0, 0});
        }
    }
    COffscreenContext dest(nullptr, 9, 8, CColor{250, 250, 250, 0});
    // The surface being read is the object and the one being written is the argument.
    source.copyFrom(&dest, copy.destRect, copy.source);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 9; ++x) {
            // For the rectangle (3, 2, 5, 4) from point (2, 1), destination pixel (4, 3) must show
            // source pixel (3, 2), with red 31 and green 21.
            const int sx = copy.source.x + x - copy.destRect.left;
            const int sy = copy.source.y + y - copy.destRect.top;
            const bool inRect = x >= copy.destRect.left && x < copy.destRect.right &&
                                y >= copy.destRect.top && y < copy.destRect.bottom;
            // Where the source has no pixel the destination keeps its 250, a value the coded
            // source colours do not reach.
            const bool copied = inRect && sx >= 0 && sx < 5 && sy >= 0 && sy < 4;
            const CColor expected = copied ? CColor{static_cast<std::uint8_t>(10 * sx + 1),
                                                    static_cast<std::uint8_t>(10 * sy + 1), 0, 255}
                                           : CColor{250, 250, 250, 255};
            EXPECT_EQ(dest.getPoint(CPoint(x, y)), expected) << "at " << x << "," << y;
        }
    }
}

// From (3, 2) only 2 x 2 source pixels are left for a much larger rectangle. With the start at
// (-1, -2), source pixel (0, 0) lands at (3, 4), and the part before it stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Placements, CopyFromTest,
    ::testing::Values(CopyCase{CRect(0, 0, 5, 4), CPoint(0, 0)},
                      CopyCase{CRect(3, 2, 8, 6), CPoint(0, 0)},
                      CopyCase{CRect(3, 2, 5, 4), CPoint(2, 1)},    // part of the surface
                      CopyCase{CRect(1, 1, 9, 8), CPoint(3, 2)},    // source runs out first
                      CopyCase{CRect(6, 5, 12, 11), CPoint(0, 0)},  // past the destination
                      CopyCase{CRect(-2, -3, 3, 2), CPoint(0, 0)},
                      CopyCase{CRect(2, 2, 6, 6), CPoint(-1, -2)}));

TEST(CopyFrom, KeepsToTheDestinationsClipAndToleratesNoDestination) {
    COffscreenContext source(nullptr, 4, 4, CColor{9, 9, 9, 0});
    COffscreenContext dest(nullptr, 4, 4, CColor{250, 250, 250, 0});
    // The clip is set on the destination; the source surface has none of its own here.
    dest.setClipRect(CRect(0, 0, 2, 4));
    source.copyFrom(&dest, CRect(0, 0, 4, 4), CPoint());
    EXPECT_EQ(dest.getPoint(CPoint(1, 3)).red, 9);
    EXPECT_EQ(dest.getPoint(CPoint(2, 0)).red, 250);
    // There is nothing to compare here: the call just has to return.
    source.copyFrom(nullptr, CRect(0, 0, 4, 4), CPoint());
}

TEST(DrawContextMouse, WithoutAWindowReadsNothingHeld) {
    COffscreenContext context(nullptr, 2, 2, kGround);
    EXPECT_EQ(context.getMouseButtons(), 0);
    EXPECT_EQ(context.getMouseLocation(), CPoint(0, 0));
}

// The base fixture supplies offscreen windows, which the frame in this test needs.
class DrawContextMouseTest : public OffscreenTest {};

TEST_F(DrawContextMouseTest, ReadsThePointerOfItsFramesWindow) {
    CFrame frame(CRect(0, 0, 20, 20), nullptr, nullptr);
    OffscreenWindow* window = OffscreenWindow::of(&frame);
    ASSERT_NE(window, nullptr);
    // This surface is separate from the frame's own drawing context, but it is given the frame and
    // so must report the same window's pointer.
    COffscreenContext surface(&frame, 4, 4, kGround);
    window->setPointer(CPoint(7, 3), kLButton | kShift);
    EXPECT_EQ(surface.getMouseButtons(), kLButton | kShift);
    EXPECT_EQ(surface.getMouseLocation(), CPoint(7, 3));
    // The two contexts share one script. The frame's context reads the first state, button held at
    // (8, 4), and the surface then carries on with the second, released at (9, 5), instead of
    // starting again.
    window->scriptPointer({{CPoint(8, 4), kLButton}, {CPoint(9, 5), 0}});
    EXPECT_EQ(frame.getDrawContext()->getMouseButtons(), kLButton);
    EXPECT_EQ(frame.getDrawContext()->getMouseLocation(), CPoint(8, 4));
    EXPECT_EQ(surface.getMouseButtons(), 0);
    EXPECT_EQ(surface.getMouseLocation(), CPoint(9, 5));
    EXPECT_EQ(surface.getMouseButtons(), 0);  // stays in the last state
    EXPECT_TRUE(window->scriptFinished());
}

}  // namespace
