// COnOffButton: a left click toggles 0 and 1 and then tells the listener; the
// upper half of its bitmap shows for 0, the lower half otherwise.
#include "on_off_button.h"

#include <gtest/gtest.h>

#include <memory>

#include "mouse_state.h"
#include "toolkit_test_support.h"

namespace {

constexpr long kSwitchTag = 0;
const CRect kSwitchRect(3, 2, 7, 6);  // 4 x 4: half of the 4 x 8 switch image

class OnOffButtonTest : public OpenEditorTest {
protected:
    void SetUp() override {
        OffscreenTest::SetUp();
        openEditor(10, 8);
        // A plain white background under the switch.
        background = new CBitmap(10, 8);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 10; ++x) {
                background->setPixel(x, y, CColor{255, 255, 255, 0}, 255);
            }
        }
        frame->setBackground(background);
        CBitmap* image = new CBitmap(kSwitchImage);  // upper blue, lower green at alpha 128
        button = new COnOffButton(kSwitchRect, &listener, kSwitchTag, image);
        image->forget();
        frame->addView(button);
    }
    void TearDown() override {
        OpenEditorTest::TearDown();
        background->forget();
    }

    void click(long buttons, CPoint where = CPoint(4, 3)) {
        window->pushPress(where, buttons);
        editor->idle();
    }
    CColor shown() const { return colorOf(window->screenPixel(4, 3)); }

    CBitmap* background = nullptr;
    COnOffButton* button = nullptr;
};

TEST_F(OnOffButtonTest, LeftClickTogglesThenTellsTheListener) {
    button->setValue(0.0f);
    click(kLButton);
    EXPECT_EQ(button->getValue(), 1.0f);
    click(kLButton);
    EXPECT_EQ(button->getValue(), 0.0f);
    // The listener saw the new value each time, and no edit reached the host.
    const std::vector<std::string> expected = {"changed 0 1.000000", "changed 0 0.000000"};
    EXPECT_EQ(log.entries, expected);
}

TEST_F(OnOffButtonTest, AnyValueOtherThanZeroCountsAsOn) {
    button->setValue(0.3f);
    click(kLButton);
    EXPECT_EQ(button->getValue(), 0.0f);
}

TEST_F(OnOffButtonTest, OtherButtonsAndClicksBesideItChangeNothing) {
    button->setValue(0.0f);
    click(kRButton);
    click(kMButton);
    click(kLButton, CPoint(8, 7));  // outside the switch
    button->setMouseEnabled(false);
    click(kLButton);
    EXPECT_EQ(button->getValue(), 0.0f);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(OnOffButtonTest, ShowsUpperHalfForZeroAndLowerHalfOtherwise) {
    button->setTransparency(true);
    button->setValue(0.0f);
    editor->idle();
    EXPECT_EQ(shown(), (CColor{0, 0, 255, 255}));
    button->setValue(1.0f);
    editor->idle();
    // Green at alpha 128 over white.
    EXPECT_EQ(shown(), (CColor{127, 255, 127, 255}));
    button->setValue(0.5f);
    editor->idle();
    EXPECT_EQ(shown(), (CColor{127, 255, 127, 255}));
    // The bitmap's frames lie over the switch's rectangle, nothing beyond it.
    EXPECT_EQ(colorOf(window->screenPixel(7, 3)), (CColor{255, 255, 255, 255}));
    EXPECT_EQ(colorOf(window->screenPixel(6, 5)), (CColor{127, 255, 127, 255}));
}

TEST_F(OnOffButtonTest, WithoutTransparencyItsBitmapCoversWhatIsBehind) {
    button->setTransparency(false);
    button->setValue(1.0f);
    editor->idle();
    EXPECT_EQ(shown(), (CColor{0, 128, 0, 255}));
}

}  // namespace
