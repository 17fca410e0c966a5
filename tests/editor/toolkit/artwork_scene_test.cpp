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
#include "editor_layout.h"
#include "mouse_state.h"
#include "on_off_button.h"
#include "png_file_writer.h"
#include "splash_screen.h"
#include "toolkit_test_support.h"

namespace {

using namespace editor_layout;

// SetUp loads the four images, hangs the controls on a frame and paints once, so a test starts
// from a finished window. The tests then work out the expected pixels themselves, reading the raw
// bitmaps and blending them with blendOver, and compare the result with the window's screen; a
// wrong strip frame, a shifted control and a bad blend all fail the same way. Clicks go through
// the window's event queue and a repaint. The fixture keeps its own bitmap references because the
// expected values are read from them.
constexpr int kLitSwitch = 2;

struct KnobPlace {
    CRect rect;
    float value;
};
// The values are the low end, the middle and the high end of the range, so the choice of strip
// frame is tested at both limits and between them.
const KnobPlace kKnobs[] = {
    {kAmpLengthKnobRect, 0.0f}, {kPitchLengthKnobRect, 0.5f}, {kPitchDepthKnobRect, 1.0f}};
const CRect kWindowRect(0, 0, kWindowWidth, kWindowHeight);

class ArtworkSceneTest : public OffscreenTest {
protected:
    void SetUp() override {
        OffscreenTest::SetUp();
        background = new CBitmap(kBackgroundBitmapId);
        knobStrip = new CBitmap(kKnobBitmapId);
        switchImage = new CBitmap(kSwitchBitmapId);
        aboutImage = new CBitmap(kAboutBitmapId);
        // A fatal failure here leaves SetUp with no frame built. GoogleTest then skips the test
        // body but still runs TearDown, which can cope because the four bitmaps already exist.
        ASSERT_EQ(background->getWidth(), kWindowWidth);
        ASSERT_EQ(background->getHeight(), kWindowHeight);
        frame = std::make_unique<CFrame>(
            CRect(0, 0, background->getWidth(), background->getHeight()), nullptr, nullptr);
        window = OffscreenWindow::of(frame.get());
        frame->setBackground(background);
        for (int k = 0; k < kOctaveSwitchCount; ++k) {
            auto* button = new COnOffButton(switchRect(k), nullptr, 0, switchImage);
            button->setValue(k == kLitSwitch ? 1.0f : 0.0f);
            button->setTransparency(true);
            frame->addView(button);
        }
        for (const KnobPlace& place : kKnobs) {
            // The knob is given its own top left corner as offset, while the expected pixels start
            // at column 0 of the strip: this offset must not shift the frame that is shown.
            auto* knob = new CAnimKnob(place.rect, nullptr, 5, kKnobFrames, kKnobFrameHeight,
                                       knobStrip, place.rect.topLeft());
            knob->setTransparency(true);
            knob->setValue(place.value);
            frame->addView(knob);
        }
        // It takes clicks in kAboutClickRect but opens over the second rectangle, the full image
        // size from the window's corner.
        about = new CSplashScreen(kAboutClickRect, nullptr, 131, aboutImage,
                                  CRect(0, 0, aboutImage->getWidth(), aboutImage->getHeight()),
                                  CPoint());
        frame->addView(about);
        frame->paintDirty();
    }
    void TearDown() override {
        // The frame goes first, taking its views and their bitmap references with it, so the
        // forget calls below give up the last ones. window and about must not be used after this.
        frame.reset();
        for (CBitmap* bitmap : {background, knobStrip, switchImage, aboutImage}) {
            bitmap->forget();
        }
        OffscreenTest::TearDown();
    }

    // The switch image holds two frames, off above on, so one switch is half as high as the image.
    CRect switchRect(int k) const {
        return octaveSwitchRect(k, switchImage->getWidth(), switchImage->getHeight() / 2);
    }

    // The order matters: the press has to be queued before it is served, and without the repaint
    // the screen would still show the state before the click.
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
                // The bitmap is read relative to rect, the background at window coordinates. With
                // rect.left 10 and offset.x 0, window column 12 takes bitmap column 2 over
                // background column 12.
                const Pixel expected =
                    blendOver(bitmap->getPixel(offset.x + x - rect.left, offset.y + y - rect.top),
                              background->getPixel(x, y));
                // The count rises only on a mismatch, and only the first three are reported, so a
                // misplaced image does not flood the log.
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
        // The cast drops the fraction: in a strip of 40 frames, 0.5 x 39 = 19.5 would pick frame
        // 19.
        const int frameIndex = static_cast<int>(place.value * (kKnobFrames - 1));
        expectBlendOverBackground(place.rect, knobStrip, CPoint(0, frameIndex * kKnobFrameHeight));
    }
}

TEST_F(ArtworkSceneTest, SwitchesShowTheirOnOrOffFrameOverTheBackground) {
    for (int k = 0; k < kOctaveSwitchCount; ++k) {
        const int half = switchImage->getHeight() / 2;
        expectBlendOverBackground(switchRect(k), switchImage,
                                  CPoint(0, k == kLitSwitch ? half : 0));
    }
}

TEST_F(ArtworkSceneTest, TheAboutScreenCoversTheWindowUntilTheNextClick) {
    const std::vector<Pixel> closed = window->screen();
    click(centreOf(kAboutClickRect));  // the maker line under the title
    ASSERT_TRUE(about->isOpen());
    writePreview("toolkit-scene-about.png");
    // The blend is against the bare background, so a knob or switch showing through the about
    // image would fail here.
    expectBlendOverBackground(kWindowRect, aboutImage, CPoint());
    click(centreOf(kAmpLengthKnobRect));  // on a knob: the about screen takes it
    EXPECT_FALSE(about->isOpen());
    // The whole screen must return exactly, including the knob just clicked. Comparing inside
    // EXPECT_TRUE keeps a failure from printing the pixel vectors.
    EXPECT_TRUE(window->screen() == closed);
}

}  // namespace
