// The X11 binding on a real (virtual) X server: a frame opened inside a host
// window shows the same pixels as the offscreen rendering of the same views,
// and real button presses and pointer moves reach the controls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "anim_knob.h"
#include "mouse_state.h"
#include "on_off_button.h"
#include "toolkit_test_support.h"
#include "xvfb_fixture.h"
#include "xvfb_server.h"

// Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "x11_window.h"

namespace {

constexpr int kWidth = 60;
constexpr int kHeight = 40;
constexpr int kWaitMs = 10000;
const CRect kKnobRect(30, 10, 34, 13);    // one 4 x 3 frame of the strip
const CRect kSwitchRect(10, 20, 14, 24);  // one 4 x 4 half of the switch image
const CPoint kSwitchPoint(12, 22);
const CRect kBigKnobRect(36, 16, 56, 36);  // a larger target for dragging
const CPoint kBigKnobCentre(46, 26);

using Clock = std::chrono::steady_clock;

// Repeats step until done answers true or the time is up; answers done().
bool waitFor(const std::function<bool()>& done, const std::function<void()>& step) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A background with a different colour in every pixel, so any shift or channel
// swap shows.
CBitmap* makeBackground() {
    auto* bitmap = new CBitmap(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            bitmap->setPixel(
                x, y,
                CColor{static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(6 * y),
                       static_cast<std::uint8_t>(255 - 2 * (x + y)), 0},
                255);
        }
    }
    return bitmap;
}

struct Scene {
    CAnimKnob* knob = nullptr;
    COnOffButton* button = nullptr;
    CAnimKnob* bigKnob = nullptr;
};

Scene buildScene(CFrame* frame, CControlListener* listener) {
    Scene scene;
    CBitmap* background = makeBackground();
    frame->setBackground(background);
    background->forget();
    CBitmap* strip = new CBitmap(kStripImage);
    scene.knob = new CAnimKnob(kKnobRect, listener, 1, 5, 3, strip);
    strip->forget();
    scene.knob->setValue(0.75f);  // frame 3
    scene.knob->setTransparency(true);
    frame->addView(scene.knob);
    CBitmap* image = new CBitmap(kSwitchImage);
    scene.button = new COnOffButton(kSwitchRect, listener, 2, image);
    image->forget();
    scene.button->setValue(0.0f);
    scene.button->setTransparency(true);
    frame->addView(scene.button);
    scene.bigKnob = new CAnimKnob(kBigKnobRect, listener, 3, 5, 3, nullptr);
    frame->addView(scene.bigKnob);
    return scene;
}

class X11FrameTest : public tbtest::XvfbFixture<320, 240> {
protected:
    static void SetUpTestSuite() {
        XInitThreads();  // the drag test moves the pointer from a second connection
        XvfbFixture::SetUpTestSuite();
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(XvfbFixture::SetUp());
        setenv("DISPLAY", displayName().c_str(), 1);
        setPlatformWindowFactory(nullptr);  // the build's binding: X11
        display = XOpenDisplay(displayName().c_str());
        ASSERT_NE(display, nullptr);
        // The host's window.
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 20, 20, kWidth + 40,
                                     kHeight + 40, 0, 0, 0);
        XSelectInput(display, parent, StructureNotifyMask);
        XMapWindow(display, parent);
        XFlush(display);
        ASSERT_TRUE(waitFor([this] { return isViewable(parent); }, [] {}));

        effect = std::make_unique<HostedEffect>(&log);
        editor = new TestEditor(effect.get(), kWidth, kHeight);
        ASSERT_EQ(effect->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(parent), 0.0f), 1);
        frame = editor->getFrame();
        ASSERT_TRUE(frame->isOpen());
        scene = buildScene(frame, &listener);
        child = childOf(parent);
        ASSERT_NE(child, 0u);
        ASSERT_TRUE(waitFor([this] { return isViewable(child); }, [this] { editor->idle(); }));
    }

    void TearDown() override {
        effect.reset();
        if (display != nullptr) {
            if (parent != 0) {
                XDestroyWindow(display, parent);
            }
            XCloseDisplay(display);
        }
    }

    bool isViewable(Window w) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, w, &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }

    Window childOf(Window w) {
        Window root;
        Window up;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, w, &root, &up, &children, &count) != 0 && count == 1) {
            found = children[0];
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }

    // The window's pixels as the server has them, as straight RGB colours.
    std::vector<CColor> readBack() {
        std::vector<CColor> pixels;
        XImage* image = XGetImage(display, child, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return pixels;
        }
        XWindowAttributes attributes;
        XGetWindowAttributes(display, child, &attributes);
        const Visual* visual = attributes.visual;
        auto channel = [](unsigned long value, unsigned long mask) {
            int shift = 0;
            while (((mask >> shift) & 1u) == 0) {
                ++shift;
            }
            return static_cast<std::uint8_t>((value & mask) >> shift);
        };
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const unsigned long value = XGetPixel(image, x, y);
                pixels.push_back({channel(value, visual->red_mask),
                                  channel(value, visual->green_mask),
                                  channel(value, visual->blue_mask), 255});
            }
        }
        XDestroyImage(image);
        return pixels;
    }

    // The same scene drawn on the offscreen binding.
    std::vector<CColor> offscreenRendering(float knobValue, float buttonValue) {
        OffscreenWindow::install();
        std::vector<CColor> pixels;
        {
            CFrame offscreen(CRect(0, 0, kWidth, kHeight), nullptr, nullptr);
            const Scene copy = buildScene(&offscreen, nullptr);
            copy.knob->setValue(knobValue);
            copy.button->setValue(buttonValue);
            offscreen.paintDirty();
            const OffscreenWindow* window = OffscreenWindow::of(&offscreen);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const Pixel p = window->screenPixel(x, y);
                    pixels.push_back({pixelRed(p), pixelGreen(p), pixelBlue(p), 255});
                }
            }
        }
        setPlatformWindowFactory(nullptr);
        return pixels;
    }

    CPoint onRoot(const CPoint& inChild) {
        int x = 0;
        int y = 0;
        Window ignored;
        XTranslateCoordinates(display, child, DefaultRootWindow(display), inChild.x, inChild.y, &x,
                              &y, &ignored);
        return {x, y};
    }

    void expectScreenShows(float knobValue, float buttonValue) {
        const std::vector<CColor> expected = offscreenRendering(knobValue, buttonValue);
        std::vector<CColor> shown;
        // Painting follows the Expose events; wait until the server has it all.
        waitFor(
            [&] {
                shown = readBack();
                return shown == expected;
            },
            [this] { editor->idle(); });
        ASSERT_EQ(shown.size(), expected.size());
        int wrong = 0;
        for (size_t i = 0; i < shown.size() && wrong < 5; ++i) {
            if (shown[i] != expected[i]) {
                ++wrong;
                ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": server "
                              << shown[i] << ", offscreen " << expected[i];
            }
        }
    }

    Display* display = nullptr;
    Window parent = 0;
    Window child = 0;
    EventLog log;
    RecordingListener listener{&log};
    std::unique_ptr<HostedEffect> effect;
    TestEditor* editor = nullptr;
    CFrame* frame = nullptr;
    Scene scene;
};

TEST_F(X11FrameTest, OpensOneChildWindowOfTheEditorsSizeInTheHostsWindow) {
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(display, child, &attributes), 0);
    EXPECT_EQ(attributes.width, kWidth);
    EXPECT_EQ(attributes.height, kHeight);
    EXPECT_EQ(attributes.x, 0);
    EXPECT_EQ(attributes.y, 0);
}

TEST_F(X11FrameTest, ShowsTheSamePixelsAsTheOffscreenRendering) {
    expectScreenShows(0.75f, 0.0f);
    // A value set on the control reaches the screen at the next idles.
    scene.knob->setValue(0.25f);
    expectScreenShows(0.25f, 0.0f);
}

TEST_F(X11FrameTest, ARealLeftClickTogglesTheSwitch) {
    expectScreenShows(0.75f, 0.0f);
    const CPoint target = onRoot(kSwitchPoint);
    XTestFakeMotionEvent(display, -1, target.x, target.y, CurrentTime);
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(
        waitFor([this] { return scene.button->getValue() != 0.0f; }, [this] { editor->idle(); }));
    EXPECT_EQ(scene.button->getValue(), 1.0f);
    EXPECT_EQ(log.entries, std::vector<std::string>{"changed 2 1.000000"});
    expectScreenShows(0.75f, 1.0f);
}

TEST_F(X11FrameTest, ARightClickAndClicksBesideTheSwitchLeaveItAlone) {
    const CPoint beside = onRoot(CPoint(kSwitchRect.right + 3, kSwitchPoint.y));
    const CPoint on = onRoot(kSwitchPoint);
    XTestFakeMotionEvent(display, -1, beside.x, beside.y, CurrentTime);
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    XTestFakeMotionEvent(display, -1, on.x, on.y, CurrentTime);
    XTestFakeButtonEvent(display, Button3, True, CurrentTime);
    XTestFakeButtonEvent(display, Button3, False, CurrentTime);
    // A wheel notch on the big knob comes last: once it arrives, so have the clicks.
    const CPoint knob = onRoot(kBigKnobCentre);
    XTestFakeMotionEvent(display, -1, knob.x, knob.y, CurrentTime);
    XTestFakeButtonEvent(display, 4, True, CurrentTime);
    XTestFakeButtonEvent(display, 4, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(waitFor([this] { return !log.entries.empty(); }, [this] { editor->idle(); }));
    EXPECT_EQ(scene.button->getValue(), 0.0f);
    EXPECT_FLOAT_EQ(scene.bigKnob->getValue(), 0.6f);  // wheel up: one notch
    EXPECT_EQ(log.entries, std::vector<std::string>{"changed 3 0.600000"});
}

TEST_F(X11FrameTest, AKnobDragFollowsThePointerUntilTheButtonIsLetGo) {
    editor->setKnobMode(kLinearMode);
    const CPoint start = onRoot(kBigKnobCentre);
    XTestFakeMotionEvent(display, -1, start.x, start.y, CurrentTime);
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XFlush(display);

    // While the drag loop runs on this thread, a second connection moves the
    // pointer up 20 pixels and lets go once the knob has followed.
    std::atomic<bool> helperDone{false};
    const CAnimKnob* knob = scene.bigKnob;
    std::thread mover([&] {
        Display* other = XOpenDisplay(displayName().c_str());
        const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
        XTestFakeMotionEvent(other, -1, start.x, start.y - 20, CurrentTime);
        XFlush(other);
        while (knob->getValue() == 0.5f && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        XTestFakeButtonEvent(other, Button1, False, CurrentTime);
        XFlush(other);
        XCloseDisplay(other);
        helperDone = true;
    });
    // The press arrives; the loop inside idle runs until the release.
    waitFor([&] { return helperDone.load(); }, [this] { editor->idle(); });
    mover.join();
    EXPECT_FLOAT_EQ(scene.bigKnob->getValue(), 0.6f);
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(log.entries.front(), hostCall(audioMasterBeginEdit, 3));
    EXPECT_EQ(log.entries.back(), hostCall(audioMasterEndEdit, 3));
    EXPECT_EQ(log.count("changed 3 0.600000"), 1);
}

TEST_F(X11FrameTest, AHostThatDestroysItsWindowBeforeClosingTheEditorIsSurvived) {
    expectScreenShows(0.75f, 0.0f);
    XDestroyWindow(display, parent);
    XSync(display, False);
    parent = 0;
    // Without care, painting into the destroyed window would be an X error,
    // which ends the host's process.
    ASSERT_TRUE(
        waitFor([this] { return static_cast<X11Window*>(frame->getPlatformWindow())->isGone(); },
                [this] { editor->idle(); }));
    scene.knob->setValue(0.25f);
    editor->idle();
    EXPECT_EQ(frame->getDrawContext()->getMouseButtons(), 0);
    // Errors come back late: serve the connection a while to read any.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        editor->idle();
    }
    effect->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(editor->getFrame(), nullptr);
}

TEST(X11WindowOpening, FailsCleanlyForAParentThatDoesNotExist) {
    tbtest::XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.start(&error, 64, 64)) << error;
    setenv("DISPLAY", server.displayName().c_str(), 1);
    EXPECT_EQ(X11Window::open(0x7fffff, 10, 10), nullptr);
    // The process is still here and the next window opens.
    std::unique_ptr<X11Window> window = X11Window::open(0, 10, 10);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->windowId(), 0u);
}

TEST(X11WindowOpening, FailsWithoutADisplay) {
    setenv("DISPLAY", ":9999", 1);
    EXPECT_EQ(X11Window::open(0, 10, 10), nullptr);
}

}  // namespace
