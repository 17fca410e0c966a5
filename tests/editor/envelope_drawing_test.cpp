// How the envelope control paints: the smooth line pixel by pixel, the blend,
// the handles, the background and the double buffer.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "draw_context.h"
#include "envelope_fixture.h"

namespace {

using tbtest::EnvelopeFixture;

constexpr CColor kWhite{255, 255, 255, 0};
constexpr Pixel kBlackPixel = makePixel(0, 0, 0, kOpaque);

using Expected = std::map<std::pair<int, int>, int>;

// On black, a white line's pixels read back as the alpha they were given
// (trunc(255 x a x k) is a for every a), so the expectations are alphas.
void expectGreyImage(const CDrawContext& surface, const Expected& expected) {
    for (int y = 0; y < surface.getHeight(); ++y) {
        for (int x = 0; x < surface.getWidth(); ++x) {
            auto found = expected.find({x, y});
            const int grey = found != expected.end() ? found->second : 0;
            const Pixel pixel = surface.pixelAt(x, y);
            EXPECT_EQ(pixelRed(pixel), grey) << "at (" << x << ", " << y << ")";
            EXPECT_EQ(pixelGreen(pixel), grey) << "at (" << x << ", " << y << ")";
            EXPECT_EQ(pixelBlue(pixel), grey) << "at (" << x << ", " << y << ")";
        }
    }
}

struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
    Expected pixels;
};

// Worked out from the stepping rules: position = start x 256, slope =
// d x 256 / d' truncated toward zero; each step paints the pixel at
// position >> 8 with 255, the next one with the low 8 bits f and the one
// before with 255 - f. The far end's column (or row) stays unpainted.
const LineCase kLineCases[] = {
    // Along x, slope 2 x 256 / 4 = 128: f alternates 0 and 128.
    {"x-stepped", 1, 2, 5, 4,
     {{{1, 2}, 255}, {{1, 1}, 255},
      {{2, 2}, 255}, {{2, 3}, 128}, {{2, 1}, 127},
      {{3, 3}, 255}, {{3, 2}, 255},
      {{4, 3}, 255}, {{4, 4}, 128}, {{4, 2}, 127}}},
    // The same line given from its other end: still stepped from the smaller x.
    {"x-stepped backwards", 5, 4, 1, 2,
     {{{1, 2}, 255}, {{1, 1}, 255},
      {{2, 2}, 255}, {{2, 3}, 128}, {{2, 1}, 127},
      {{3, 3}, 255}, {{3, 2}, 255},
      {{4, 3}, 255}, {{4, 4}, 128}, {{4, 2}, 127}}},
    // Along y from (6, 1), slope -2 x 256 / 4 = -128.
    {"y-stepped", 6, 1, 4, 5,
     {{{6, 1}, 255}, {{5, 1}, 255},
      {{5, 2}, 255}, {{6, 2}, 128}, {{4, 2}, 127},
      {{5, 3}, 255}, {{4, 3}, 255},
      {{4, 4}, 255}, {{5, 4}, 128}, {{3, 4}, 127}}},
    {"y-stepped backwards", 4, 5, 6, 1,
     {{{6, 1}, 255}, {{5, 1}, 255},
      {{5, 2}, 255}, {{6, 2}, 128}, {{4, 2}, 127},
      {{5, 3}, 255}, {{4, 3}, 255},
      {{4, 4}, 255}, {{5, 4}, 128}, {{3, 4}, 127}}},
    // |dx| = |dy| is stepped along y.
    {"diagonal", 1, 1, 4, 4,
     {{{1, 1}, 255}, {{0, 1}, 255},
      {{2, 2}, 255}, {{1, 2}, 255},
      {{3, 3}, 255}, {{2, 3}, 255}}},
    // 256 / 3 truncates to 85.
    {"slope truncated", 0, 0, 3, 1,
     {{{0, 0}, 255}, {{1, 0}, 255}, {{1, 1}, 85}, {{2, 0}, 255}, {{2, 1}, 170}}},
    // -256 / 3 truncates toward zero, to -85: positions 256, 171, 86.
    {"negative slope truncated toward zero", 0, 1, 3, 0,
     {{{0, 1}, 255}, {{0, 0}, 255},
      {{1, 0}, 255}, {{1, 1}, 171},
      {{2, 0}, 255}, {{2, 1}, 86}}},
    // Running into negative positions: -128 >> 8 is -1 with f = 128, so only
    // the pixel right of the centre lands on the surface.
    {"arithmetic shift", 1, 0, -1, 4,
     {{{1, 0}, 255}, {{0, 0}, 255},
      {{0, 1}, 255}, {{1, 1}, 128},
      {{0, 2}, 255},
      {{0, 3}, 128}}},
    {"single point", 3, 3, 3, 3, {}},
};

TEST(SmoothLine, PaintsTheWorkedOutPixels) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        CDrawContext surface(nullptr, 9, 7, kBlackPixel);
        EnvelopeControl::drawSmoothLine(&surface, c.x1, c.y1, c.x2, c.y2, kWhite);
        expectGreyImage(surface, c.pixels);
    }
}

// The blend, with k = 1/255 held in single precision.
int blendedChannel(int old, int colour, int alpha) {
    const float k = 1.0f / 255.0f;
    const int value = old + static_cast<int>(static_cast<float>(colour - old) *
                                             (static_cast<float>(alpha) * k));
    return value > 255 ? 255 : value;
}

TEST(BlendPixel, FollowsTheFormulaOnEveryChannel) {
    const CColor ground{140, 159, 176, 0};
    const CColor colours[] = {{255, 255, 255, 0}, {0, 0, 0, 0}, {17, 250, 176, 0}};
    for (const CColor& colour : colours) {
        for (int alpha : {0, 1, 37, 85, 127, 128, 200, 254, 255}) {
            SCOPED_TRACE(testing::Message() << "alpha " << alpha << " colour "
                                            << int(colour.red) << "," << int(colour.green)
                                            << "," << int(colour.blue));
            CDrawContext surface(nullptr, 3, 3, solidPixel(ground));
            EnvelopeControl::blendPixel(&surface, CPoint(1, 1), colour, alpha);
            const Pixel pixel = surface.pixelAt(1, 1);
            EXPECT_EQ(pixelRed(pixel), blendedChannel(ground.red, colour.red, alpha));
            EXPECT_EQ(pixelGreen(pixel), blendedChannel(ground.green, colour.green, alpha));
            EXPECT_EQ(pixelBlue(pixel), blendedChannel(ground.blue, colour.blue, alpha));
            EXPECT_EQ(surface.pixelAt(0, 0), solidPixel(ground)) << "neighbour touched";
        }
    }
}

TEST(BlendPixel, EndsAndTruncationTowardZero) {
    CDrawContext surface(nullptr, 1, 1, makePixel(200, 10, 90, kOpaque));
    EnvelopeControl::blendPixel(&surface, CPoint(0, 0), CColor{0, 255, 90, 0}, 100);
    // 200 + trunc(-200 x 0.392...) = 200 - 78 (not - 79); 10 + trunc(245 x 0.392...) = 106.
    EXPECT_EQ(surface.pixelAt(0, 0), makePixel(122, 106, 90, kOpaque));
    EnvelopeControl::blendPixel(&surface, CPoint(0, 0), CColor{1, 2, 3, 0}, 0);
    EXPECT_EQ(surface.pixelAt(0, 0), makePixel(122, 106, 90, kOpaque));
    EnvelopeControl::blendPixel(&surface, CPoint(0, 0), CColor{1, 2, 3, 0}, 255);
    EXPECT_EQ(surface.pixelAt(0, 0), makePixel(1, 2, 3, kOpaque));
    // Outside the surface: nothing, and no fault.
    EnvelopeControl::blendPixel(&surface, CPoint(-1, 0), CColor{9, 9, 9, 0}, 255);
    EnvelopeControl::blendPixel(&surface, CPoint(0, 1), CColor{9, 9, 9, 0}, 255);
    EXPECT_EQ(surface.pixelAt(0, 0), makePixel(1, 2, 3, kOpaque));
}

// The frame's pixel at a point of the control.
Pixel drawnAt(CFrame* frame, const EnvelopeControl* envelope, int x, int y) {
    return frame->getDrawContext()->pixelAt(envelope->getViewSize().left + x,
                                            envelope->getViewSize().top + y);
}

TEST_F(EnvelopeFixture, DefaultHandleIsANineByNineSquareOnItsPoint) {
    makeControl();
    envelope->draw(frame->getDrawContext());
    const Pixel line = solidPixel(tbtest::kLineColor);
    const Pixel back = solidPixel(tbtest::kBackColor);
    // The decay handle of the initial values: point (59, 35), rectangle
    // (54, 30, 64, 40), painted from (55, 31) to (63, 39).
    for (int y = 31; y <= 39; ++y) {
        for (int x = 55; x <= 63; ++x) {
            EXPECT_EQ(drawnAt(frame, envelope, x, y), line) << x << ", " << y;
        }
    }
    // Left column and right and bottom edges stay unpainted where no line runs.
    for (int y = 36; y <= 40; ++y) {
        EXPECT_EQ(drawnAt(frame, envelope, 54, y), back) << "left column, row " << y;
        EXPECT_EQ(drawnAt(frame, envelope, 64, y), back) << "right edge, row " << y;
    }
    for (int x = 54; x <= 64; ++x) {
        EXPECT_EQ(drawnAt(frame, envelope, x, 40), back) << "bottom edge, column " << x;
    }
    for (int x = 60; x <= 64; ++x) {
        EXPECT_EQ(drawnAt(frame, envelope, x, 30), back) << "top row, column " << x;
    }
    // The start and end handles in the bottom corners: x 1..9 and 112..120, rows 60..68.
    EXPECT_EQ(drawnAt(frame, envelope, 1, 68), line);
    EXPECT_EQ(drawnAt(frame, envelope, 9, 60), line);
    EXPECT_EQ(drawnAt(frame, envelope, 0, 66), back);
    EXPECT_EQ(drawnAt(frame, envelope, 112, 68), line);
    EXPECT_EQ(drawnAt(frame, envelope, 120, 66), line);
    // The attack handle hangs from the top edge: rows 1..9 around x 32.
    EXPECT_EQ(drawnAt(frame, envelope, 28, 1), line);
    EXPECT_EQ(drawnAt(frame, envelope, 36, 9), line);
    EXPECT_EQ(drawnAt(frame, envelope, 30, 0), back);
}

TEST_F(EnvelopeFixture, LinesRunBetweenTheHandles) {
    makeControl();
    envelope->setSustain(0.09f);  // level 64 - trunc(5.31) = 59: drawn at the true level
    envelope->draw(frame->getDrawContext());
    const Pixel line = solidPixel(tbtest::kLineColor);
    const Pixel back = solidPixel(tbtest::kBackColor);
    ASSERT_EQ(envelope->getDecayPoint().y, 59);
    // The sustain line from the release point (89, 59) to the decay point
    // (59, 59): rows 58 and 59 full, row 60 untouched (f = 0).
    for (int x = 65; x <= 83; ++x) {
        EXPECT_EQ(drawnAt(frame, envelope, x, 59), line) << x;
        EXPECT_EQ(drawnAt(frame, envelope, x, 58), line) << x;
        EXPECT_EQ(drawnAt(frame, envelope, x, 60), back) << x;
        EXPECT_EQ(drawnAt(frame, envelope, x, 57), back) << x;
    }
    // The attack line from (5, 64) to (32, 5), stepped along y from (32, 5):
    // slope 27 x 256 / -59 = -117; at row 30 the position is 8192 - 25 x 117
    // = 5267, pixel 20 with f = 147.
    auto blended = [](int alpha) {
        return makePixel(static_cast<std::uint8_t>(blendedChannel(140, 255, alpha)),
                         static_cast<std::uint8_t>(blendedChannel(159, 255, alpha)),
                         static_cast<std::uint8_t>(blendedChannel(176, 255, alpha)), kOpaque);
    };
    EXPECT_EQ(drawnAt(frame, envelope, 20, 30), line);
    EXPECT_EQ(drawnAt(frame, envelope, 21, 30), blended(147));
    EXPECT_EQ(drawnAt(frame, envelope, 19, 30), blended(255 - 147));
    EXPECT_EQ(drawnAt(frame, envelope, 22, 30), back);
    EXPECT_EQ(drawnAt(frame, envelope, 18, 30), back);
}

TEST_F(EnvelopeFixture, BackgroundComesFromTheOffset) {
    // A background whose every pixel tells its place.
    CBitmap* background = new CBitmap(285, 247);
    for (int y = 0; y < 247; ++y) {
        for (int x = 0; x < 285; ++x) {
            background->setPixel(x, y, CColor{static_cast<std::uint8_t>(x % 256),
                                              static_cast<std::uint8_t>(y),
                                              static_cast<std::uint8_t>((x * 7 + y) % 256), 0},
                                 255);
        }
    }
    makeControl(tbtest::kEnvelopeRect, nullptr, background);
    background->forget();  // the control holds its own reference
    envelope->setBackgroundOffset(tbtest::kEnvelopeRect.topLeft());
    envelope->draw(frame->getDrawContext());
    // A part of the control with no line or handle on it.
    for (int y = 45; y <= 55; ++y) {
        for (int x = 40; x <= 80; ++x) {
            EXPECT_EQ(drawnAt(frame, envelope, x, y), background->getPixel(145 + x, 55 + y))
                << x << ", " << y;
        }
    }
    envelope->setBackgroundOffset(CPoint(3, 4));
    envelope->draw(frame->getDrawContext());
    EXPECT_EQ(drawnAt(frame, envelope, 50, 50), background->getPixel(53, 54));
}

TEST_F(EnvelopeFixture, EachDrawStartsFromAClearedSurface) {
    makeControl();
    envelope->draw(frame->getDrawContext());
    const Pixel line = solidPixel(tbtest::kLineColor);
    const Pixel back = solidPixel(tbtest::kBackColor);
    ASSERT_EQ(drawnAt(frame, envelope, 59, 35), line);
    envelope->setSustain(1.0f);
    envelope->setDecay(0.0f);
    envelope->draw(frame->getDrawContext());
    EXPECT_EQ(drawnAt(frame, envelope, 59, 35), back) << "old handle left behind";

    // The left column and top row too: an attack below 0 puts its handle and
    // line there (x 0), and the next draw must clear them.
    envelope->setAttack(-0.2f);  // 5 + trunc(-5.4) = 0
    envelope->draw(frame->getDrawContext());
    ASSERT_EQ(drawnAt(frame, envelope, 0, 5), line);
    envelope->setAttack(1.0f);
    envelope->draw(frame->getDrawContext());
    for (int y = 0; y < 59; ++y) {
        EXPECT_EQ(drawnAt(frame, envelope, 0, y), back) << "column 0, row " << y;
    }
    for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(drawnAt(frame, envelope, x, 0), back) << "row 0, column " << x;
    }
}

TEST_F(EnvelopeFixture, SurfaceLivesFromAttachedToRemoved) {
    makeControl();
    ASSERT_NE(envelope->getSurface(), nullptr);
    EXPECT_EQ(envelope->getSurface()->getWidth(), 121);
    EXPECT_EQ(envelope->getSurface()->getHeight(), 69);
    EXPECT_EQ(envelope->getSurface()->pixelAt(0, 0), solidPixel(tbtest::kBackColor));
    frame->removeView(envelope, false);
    EXPECT_EQ(envelope->getSurface(), nullptr);

    // Detached, it draws nothing: what lies under it stays.
    CDrawContext context(nullptr, 285, 247, makePixel(1, 2, 3, kOpaque));
    envelope->draw(&context);
    for (int y = 0; y < 247; ++y) {
        for (int x = 0; x < 285; ++x) {
            ASSERT_EQ(context.pixelAt(x, y), makePixel(1, 2, 3, kOpaque));
        }
    }
    // Added again, it has a surface again.
    frame->addView(envelope);
    EXPECT_NE(envelope->getSurface(), nullptr);
}

TEST_F(EnvelopeFixture, DrawsOnlyItsOwnRectangle) {
    makeControl();
    CDrawContext* context = frame->getDrawContext();
    context->clearRect(context->getBounds(), makePixel(1, 2, 3, kOpaque));
    envelope->draw(context);
    const CRect r = envelope->getViewSize();
    for (int y = 0; y < 247; ++y) {
        for (int x = 0; x < 285; ++x) {
            if (!(x >= r.left && x < r.right && y >= r.top && y < r.bottom)) {
                ASSERT_EQ(context->pixelAt(x, y), makePixel(1, 2, 3, kOpaque)) << x << ", " << y;
            }
        }
    }
    EXPECT_NE(context->pixelAt(r.left, r.top), makePixel(1, 2, 3, kOpaque));
    EXPECT_NE(context->pixelAt(r.right - 1, r.bottom - 1), makePixel(1, 2, 3, kOpaque));
}

}  // namespace
