// The editor's real artwork through the toolkit: knobs, switches and the about
// screen over the window background, each pixel the premultiplied blend of its
// bitmap frame over the background. With TONEBIRD_PREVIEW_DIR set the scene is
// also written there as PNG files to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "anim_knob.h"
#include "mouse_state.h"
#include "on_off_button.h"
#include "png_file_writer.h"
#include "splash_screen.h"
#include "toolkit_test_support.h"

namespace {

constexpr long kBackgroundId = 128;
constexpr long kKnobId = 129;
constexpr long kSwitchId = 130;
constexpr long kAboutId = 131;
constexpr int kKnobFrames = 79;
constexpr int kKnobFrameHeight = 42;
constexpr int kSwitchCount = 5;
constexpr int kLitSwitch = 2;

struct KnobPlace {
    CRect rect;
    float value;
};
const KnobPlace kKnobs[] = {{CRect(89, 62, 131, 104), 0.0f},
                            {CRect(28, 172, 70, 214), 0.5f},
                            {CRect(90, 172, 132, 214), 1.0f}};
const CRect kAboutArea(7, 27, 60, 35);

class ArtworkSceneTest : public OffscreenTest {
protected:
    void SetUp() override {
        OffscreenTest::SetUp();
        background = new CBitmap(kBackgroundId);
        knobStrip = new CBitmap(kKnobId);
        switchImage = new CBitmap(kSwitchId);
        aboutImage = new CBitmap(kAboutId);
        ASSERT_EQ(background->getWidth(), 285);
        ASSERT_EQ(background->getHeight(), 247);
        frame = std::make_unique<CFrame>(
            CRect(0, 0, background->getWidth(), background->getHeight()), nullptr, nullptr);
        window = OffscreenWindow::of(frame.get());
        frame->setBackground(background);
        for (int k = 0; k < kSwitchCount; ++k) {
            auto* button = new COnOffButton(switchRect(k), nullptr, 0, switchImage);
            button->setValue(k == kLitSwitch ? 1.0f : 0.0f);
            button->setTransparency(true);
            frame->addView(button);
        }
        for (const KnobPlace& place : kKnobs) {
            auto* knob = new CAnimKnob(place.rect, nullptr, 5, kKnobFrames, kKnobFrameHeight,
                                       knobStrip, place.rect.topLeft());
            knob->setTransparency(true);
            knob->setValue(place.value);
            frame->addView(knob);
        }
        about = new CSplashScreen(kAboutArea, nullptr, 131, aboutImage,
                                  CRect(0, 0, aboutImage->getWidth(), aboutImage->getHeight()),
                                  CPoint());
        frame->addView(about);
        frame->paintDirty();
    }
    void TearDown() override {
        frame.reset();
        for (CBitmap* bitmap : {background, knobStrip, switchImage, aboutImage}) {
            bitmap->forget();
        }
        OffscreenTest::TearDown();
    }

    CRect switchRect(int k) const {
        const int top = 44 + 15 * k;
        return {23, top, 23 + switchImage->getWidth(), top + switchImage->getHeight() / 2};
    }

    void click(CPoint where) {
        window->pushPress(where, kLButton);
        frame->serveEvents();
        frame->paintDirty();
    }

    void writePreview(const char* name) const {
        const char* dir = std::getenv("TONEBIRD_PREVIEW_DIR");
        if (dir != nullptr) {
            const std::string path = std::string(dir) + "/" + name;
            EXPECT_TRUE(writePngFile(path, window->screen().data(), window->getWidth(),
                                     window->getHeight(), window->getWidth()))
                << path;
        }
    }

    // The screen inside rect equals the bitmap from offset blended over the background.
    void expectBlendOverBackground(const CRect& rect, const CBitmap* bitmap, CPoint offset) {
        int wrong = 0;
        for (int y = rect.top; y < rect.bottom; ++y) {
            for (int x = rect.left; x < rect.right; ++x) {
                const Pixel expected =
                    blendOver(bitmap->getPixel(offset.x + x - rect.left, offset.y + y - rect.top),
                              background->getPixel(x, y));
                if (window->screenPixel(x, y) != expected && ++wrong <= 3) {
                    ADD_FAILURE() << "at " << x << "," << y << ": "
                                  << colorOf(window->screenPixel(x, y)) << " against "
                                  << colorOf(expected);
                }
            }
        }
    }

    CBitmap* background = nullptr;
    CBitmap* knobStrip = nullptr;
    CBitmap* switchImage = nullptr;
    CBitmap* aboutImage = nullptr;
    std::unique_ptr<CFrame> frame;
    OffscreenWindow* window = nullptr;
    CSplashScreen* about = nullptr;
};

TEST_F(ArtworkSceneTest, KnobsShowTheirFilmStripFrameOverTheBackground) {
    writePreview("toolkit-scene.png");
    for (const KnobPlace& place : kKnobs) {
        const int frameIndex = static_cast<int>(place.value * (kKnobFrames - 1));
        expectBlendOverBackground(place.rect, knobStrip, CPoint(0, frameIndex * kKnobFrameHeight));
    }
}

TEST_F(ArtworkSceneTest, SwitchesShowTheirOnOrOffFrameOverTheBackground) {
    for (int k = 0; k < kSwitchCount; ++k) {
        const int half = switchImage->getHeight() / 2;
        expectBlendOverBackground(switchRect(k), switchImage,
                                  CPoint(0, k == kLitSwitch ? half : 0));
    }
}

TEST_F(ArtworkSceneTest, TheAboutScreenCoversTheWindowUntilTheNextClick) {
    const std::vector<Pixel> closed = window->screen();
    click(CPoint(30, 31));  // the maker line under the title
    ASSERT_TRUE(about->isOpen());
    writePreview("toolkit-scene-about.png");
    expectBlendOverBackground(CRect(0, 0, 285, 247), aboutImage, CPoint());
    click(CPoint(110, 80));  // on a knob: the about screen takes it
    EXPECT_FALSE(about->isOpen());
    EXPECT_TRUE(window->screen() == closed);
}

}  // namespace
