// CSplashScreen: a click opens it over its display rectangle as the frame's
// modal view; the next click closes it and the whole frame is drawn again.
#include "splash_screen.h"

#include <gtest/gtest.h>

#include <memory>

#include "anim_knob.h"
#include "mouse_state.h"
#include "on_off_button.h"
#include "toolkit_test_support.h"

namespace {

// The fixture puts a switch, a knob and a closed splash over a gradient background, then sends
// input through the window and idles so that it is served and painted before the checks. A click
// in the small click area opens the splash, which grows to the display rectangle, becomes the
// modal view and reports 1; the next left click undoes this and reports 0. The switch and knob lie
// partly or wholly under the display, so their unchanged values show that the splash kept the
// input.
constexpr long kSplashTag = 131;
const CRect kClickArea(1, 1, 4, 3);
const CRect kDisplay(2, 2, 8, 6);  // the 6 x 4 splash image

class SplashScreenTest : public OpenEditorTest {
protected:
    void SetUp() override {
        // The binding must be installed before openEditor builds the frame.
        OffscreenTest::SetUp();
        openEditor(16, 12);
        CBitmap* ground = new CBitmap(kBackgroundImage);  // red 15 x, green 20 y, blue 100
        frame->setBackground(ground);
        ground->forget();
        // A switch and a knob under the display rectangle, the splash on top.
        underneath = new COnOffButton(CRect(4, 4, 8, 8), &listener, 0, nullptr);
        underneath->setValue(0.0f);
        frame->addView(underneath);
        // Without bitmaps the switch and the knob leave the background visible, which the pixel
        // checks rely on: (2, 2) lies in the knob yet reads 15 * 2, 20 * 2, 100.
        knob = new CAnimKnob(CRect(2, 2, 6, 6), &listener, 5, 5, 3, nullptr);
        frame->addView(knob);
        CBitmap* picture = new CBitmap(kSplashImage);  // opaque (250, 200, 0)
        splash = new CSplashScreen(kClickArea, &listener, kSplashTag, picture, kDisplay, CPoint());
        picture->forget();
        frame->addView(splash);
        editor->idle();
        window->takeShownAreas();
    }
    void click(CPoint where, long buttons = kLButton) {
        window->pushPress(where, buttons);
        editor->idle();
    }

    COnOffButton* underneath = nullptr;
    CAnimKnob* knob = nullptr;
    CSplashScreen* splash = nullptr;
};

TEST_F(SplashScreenTest, StartsClosedAndShowsNothingOfItsOwn) {
    EXPECT_FALSE(splash->isOpen());
    EXPECT_EQ(splash->getValue(), 0.0f);
    EXPECT_EQ(splash->getViewSize(), kClickArea);
    EXPECT_EQ(colorOf(window->screenPixel(2, 2)), (CColor{30, 40, 100, 255}));
}

TEST_F(SplashScreenTest, AClickOpensItOverTheDisplayRectAsTheModalView) {
    // This point is in the click area but above the display rectangle, so it can only hit the
    // closed splash.
    click(CPoint(2, 1));
    EXPECT_TRUE(splash->isOpen());
    EXPECT_EQ(splash->getViewSize(), kDisplay);
    EXPECT_EQ(frame->getModalView(), splash);
    EXPECT_EQ(listener.values, std::vector<float>{1.0f});
    // Checks every pixel of the window: the picture fills x 2 to 7 and y 2 to 5, and all the rest
    // is still the gradient.
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inDisplay = x >= 2 && x < 8 && y >= 2 && y < 6;
            const CColor expected = inDisplay ? CColor{250, 200, 0, 255}
                                              : CColor{static_cast<std::uint8_t>(15 * x),
                                                       static_cast<std::uint8_t>(20 * y), 100, 255};
            EXPECT_EQ(colorOf(window->screenPixel(x, y)), expected) << x << "," << y;
        }
    }
}

TEST_F(SplashScreenTest, WhileOpenClicksAndWheelTurnsReachNothingElse) {
    click(CPoint(2, 1));
    click(CPoint(5, 5), kRButton);  // not a left click: it stays open
    // The wheel turns over the knob, which would otherwise be the view to move away from 0.5.
    window->pushWheel(CPoint(3, 3), 1);
    editor->idle();
    EXPECT_TRUE(splash->isOpen());
    EXPECT_EQ(underneath->getValue(), 0.0f);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    EXPECT_EQ(listener.values, std::vector<float>{1.0f});
}

TEST_F(SplashScreenTest, TheNextClickAnywhereClosesItAndRedrawsTheFrame) {
    click(CPoint(2, 1));
    window->takeShownAreas();
    click(CPoint(5, 5));  // on the switch under it: the splash takes it
    EXPECT_FALSE(splash->isOpen());
    EXPECT_EQ(splash->getViewSize(), kClickArea);
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(underneath->getValue(), 0.0f);
    EXPECT_EQ(listener.values, (std::vector<float>{1.0f, 0.0f}));
    const std::vector<CRect> shown = window->takeShownAreas();
    ASSERT_FALSE(shown.empty());
    // The closed splash is back to its click area, smaller than the picture it showed. Redrawing
    // that area alone would leave parts of the picture on screen, so the whole frame comes first.
    EXPECT_EQ(shown.front(), CRect(0, 0, 16, 12));
    EXPECT_EQ(colorOf(window->screenPixel(3, 3)), (CColor{45, 60, 100, 255}));

    // Closed, a click reaches the switch again.
    click(CPoint(7, 7));
    // (7, 7) is in the switch but outside the knob and the click area.
    EXPECT_EQ(underneath->getValue(), 1.0f);
}

TEST_F(SplashScreenTest, DoesNotOpenWhileAnotherViewIsModal) {
    ASSERT_TRUE(frame->setModalView(knob));
    // A second view is refused while one is modal; the knob isn't replaced.
    EXPECT_FALSE(frame->setModalView(splash));
    CPoint where(2, 1);
    // Called directly because the frame would send a press to the modal knob. The splash must
    // itself stay closed and silent when it can't become modal.
    splash->mouse(frame->getDrawContext(), where, kLButton);
    EXPECT_FALSE(splash->isOpen());
    EXPECT_TRUE(listener.values.empty());
}

}  // namespace
