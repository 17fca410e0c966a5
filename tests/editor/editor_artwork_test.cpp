// The artwork under the open editor's own controls: each control's rectangle,
// as the editor made it, lies on the part of the window artwork drawn for it.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_fixture.h"

namespace {

using tbtest::EditorFixture;

constexpr Pixel kGround = solidPixel(editor_layout::kGroundColor);

// True if the background pixel is at least `coverage` of the way from the
// ground to white in every channel: lettering or a ring drawn there.
bool isInk(const CBitmap* background, int x, int y, double coverage) {
    const Pixel p = background->getPixel(x, y);
    const Pixel g = kGround;
    return pixelRed(p) >= pixelRed(g) + coverage * (255 - pixelRed(g)) &&
           pixelGreen(p) >= pixelGreen(g) + coverage * (255 - pixelGreen(g)) &&
           pixelBlue(p) >= pixelBlue(g) + coverage * (255 - pixelBlue(g));
}

bool hasInk(const CBitmap* background, const CRect& box) {
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            if (isInk(background, x, y, 0.6)) {
                return true;
            }
        }
    }
    return false;
}

class EditorArtworkTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        openEditor();
        background = editor->getBackgroundBitmap();
        ASSERT_NE(background, nullptr);
    }
    const CBitmap* background = nullptr;
};

TEST_F(EditorArtworkTest, EnvelopeControlsLieOnPlainGround) {
    // The envelope controls repaint the artwork under them and draw their
    // lines over it: anything drawn there would show under the lines.
    for (EnvelopeControl* envelope : {editor->getAmpEnvelope(), editor->getPitchEnvelope()}) {
        const CRect r = envelope->getViewSize();
        int other = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                other += background->getPixel(x, y) == kGround ? 0 : 1;
            }
        }
        EXPECT_EQ(other, 0) << "envelope at " << r.left << ", " << r.top;
        // The faint frame around the area touches the control's edges.
        EXPECT_NE(background->getPixel(r.left - 1, r.top + r.height() / 2), kGround);
        EXPECT_NE(background->getPixel(r.right, r.top + r.height() / 2), kGround);
    }
}

TEST_F(EditorArtworkTest, EachKnobSitsInTheMiddleOfItsRing) {
    // The artwork's ring around a knob has radius 23.25 about the knob's
    // centre; the ring is a pixel wide, so a knob off by one misses it.
    constexpr double kRingRadius = 23.25;
    for (CAnimKnob* knob :
         {editor->getAmpLengthKnob(), editor->getPitchLengthKnob(), editor->getPitchDepthKnob()}) {
        const CRect r = knob->getViewSize();
        const double cx = r.left + r.width() / 2.0;
        const double cy = r.top + r.height() / 2.0;
        // Eight points around the ring, clear of the ticks at the ends of travel.
        for (int step = 0; step < 8; ++step) {
            const double a = step * M_PI / 4;
            const int x = static_cast<int>(std::floor(cx + kRingRadius * std::sin(a)));
            const int y = static_cast<int>(std::floor(cy - kRingRadius * std::cos(a)));
            EXPECT_TRUE(isInk(background, x, y, 0.3))
                << "knob at " << r.left << ", " << r.top << ", step " << step;
        }
        // Inside the ring, where the knob's own frames draw, the artwork is plain.
        EXPECT_EQ(background->getPixel(static_cast<int>(cx), static_cast<int>(cy)), kGround);
    }
}

TEST_F(EditorArtworkTest, EachOctaveLabelIsOnTheRowOfItsSwitch) {
    for (int position = 0; position < TonebirdEditor::kOctaveSwitchCount; ++position) {
        const CRect r = editor->getOctaveSwitch(position)->getViewSize();
        // The label's ink to the right of the switch, on the rows from 7 above
        // the switch's middle to 7 below (half-way to the next switch).
        const int middle = r.top + r.height() / 2;
        int first = -1;
        int last = -1;
        for (int y = middle - 7; y <= middle + 7; ++y) {
            if (hasInk(background, CRect(r.right, y, r.right + 20, y + 1))) {
                first = first < 0 ? y : first;
                last = y;
            }
        }
        ASSERT_GE(first, 0) << "no label beside switch " << position;
        // Centred on the switch to half a pixel: the ink's rows run from the top
        // edge of first to the bottom edge of last.
        EXPECT_LE(std::abs((first + last + 1) - (r.top + r.bottom)), 1)
            << "switch " << position << ": label rows " << first << " to " << last;
        // Under the switch itself the artwork is plain: the switch draws the ring.
        EXPECT_FALSE(hasInk(background, r)) << "switch " << position;
    }
}

TEST_F(EditorArtworkTest, TheMakerLineFillsTheAboutScreensClickArea) {
    const CRect area = editor->getAboutScreen()->getViewSize();
    EXPECT_TRUE(hasInk(background, area));
    // No ink just outside the area, around it, up to the panels.
    for (int y = area.top - 2; y < area.bottom + 2; ++y) {
        for (int x = 0; x < 73; ++x) {
            if (!area.pointInside(CPoint(x, y)) || x == area.right || y == area.bottom) {
                EXPECT_FALSE(isInk(background, x, y, 0.1)) << x << ", " << y;
            }
        }
    }
}

}  // namespace
