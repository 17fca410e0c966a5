// CFrame: owns its views and draws them in the order they were added, hands
// clicks to the topmost view under the pointer, and repaints at idle only what
// became dirty.
#include <gtest/gtest.h>

#include <memory>

#include "control.h"
#include "mouse_state.h"
#include "toolkit_test_support.h"

namespace {

// The fixture opens a 20 x 10 CFrame on an offscreen window and the tests drive it from both
// sides: views and controls change through the frame, while presses and exposed areas are queued
// on the window. serveEvents delivers what was queued, paintDirty draws and shows what became
// dirty, and the results are read from the window's pixels, its list of shown areas and the shared
// log. Tests that check shown areas first empty the list with takeShownAreas, so that the next
// reading covers one step alone.
const CColor kRed{255, 0, 0, 0};
const CColor kGreen{0, 255, 0, 0};
const CColor kBlue{0, 0, 255, 0};

class FrameTest : public OffscreenTest {
protected:
    // The base installs the offscreen binding first, since the frame asks for its window while it
    // is being constructed.
    void SetUp() override {
        OffscreenTest::SetUp();
        // The parent handle is an arbitrary value that the tests only compare and never
        // dereference.
        frame =
            std::make_unique<CFrame>(CRect(0, 0, 20, 10), reinterpret_cast<void*>(0x1234), nullptr);
        window = OffscreenWindow::of(frame.get());
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        frame.reset();
        OffscreenTest::TearDown();
    }

    CColor screen(int x, int y) const { return colorOf(window->screenPixel(x, y)); }
    // The test colours carry alpha 0 but drawn pixels read back as opaque, so expected values take
    // alpha 255.
    static CColor solid(CColor c) { return {c.red, c.green, c.blue, 255}; }

    EventLog log;
    std::unique_ptr<CFrame> frame;
    OffscreenWindow* window = nullptr;
};

TEST_F(FrameTest, OpensAChildWindowOfItsSizeInTheParent) {
    EXPECT_TRUE(frame->isOpen());
    EXPECT_EQ(window->getWidth(), 20);
    EXPECT_EQ(window->getHeight(), 10);
    EXPECT_EQ(window->getParentWindow(), reinterpret_cast<void*>(0x1234));
}

TEST_F(FrameTest, ViewsDrawInTheOrderTheyWereAdded) {
    frame->addView(new SolidView(CRect(0, 0, 10, 10), kRed));
    frame->addView(new SolidView(CRect(5, 0, 15, 10), kGreen));
    // Pixel (9, 3) lies in all three rectangles: x 9 is within 0 to 10, 5 to 15 and 8 to 12, and y
    // 3 is within 2 to 4. The last view added must win there.
    frame->addView(new SolidView(CRect(8, 2, 12, 4), kBlue));
    frame->paintDirty();
    EXPECT_EQ(screen(2, 5), solid(kRed));
    EXPECT_EQ(screen(6, 5), solid(kGreen));            // green over red
    EXPECT_EQ(screen(9, 3), solid(kBlue));             // blue over both
    EXPECT_EQ(screen(17, 5), (CColor{0, 0, 0, 255}));  // no view, no background
}

TEST_F(FrameTest, OwnsItsViewsAttachingThemOnAddAndRemovingThemBeforeDelete) {
    auto* a = new SolidView(CRect(0, 0, 5, 5), kRed, &log, "a");
    auto* b = new SolidView(CRect(5, 0, 9, 5), kGreen, &log, "b");
    EXPECT_TRUE(frame->addView(a));
    EXPECT_TRUE(frame->addView(b));
    EXPECT_FALSE(frame->addView(a));  // already there
    EXPECT_FALSE(frame->addView(nullptr));
    EXPECT_EQ(a->attachedTo, frame.get());
    EXPECT_EQ(a->getFrame(), frame.get());
    EXPECT_EQ(frame->getNbViews(), 2);
    EXPECT_EQ(frame->getView(1), b);
    EXPECT_EQ(frame->getView(2), nullptr);
    frame.reset();
    // Teardown runs from the last view added to the first. Each view is told of its removal while
    // getFrame still answers the frame, and is deleted before the next one is removed.
    const std::vector<std::string> expected = {
        "a attached to its frame",  "b attached to its frame",
        "b removed from its frame", "b deleted",
        "a removed from its frame", "a deleted"};
    EXPECT_EQ(log.entries, expected);
}

TEST_F(FrameTest, RemoveViewDeletesItUnlessAskedNotTo) {
    auto* kept = new SolidView(CRect(0, 0, 5, 5), kRed, &log, "kept");
    auto* gone = new SolidView(CRect(5, 0, 9, 5), kGreen, &log, "gone");
    frame->addView(kept);
    frame->addView(gone);
    EXPECT_TRUE(frame->removeView(gone));
    // Passing false hands ownership back to the caller, which is why the test deletes this view
    // itself at the end.
    EXPECT_TRUE(frame->removeView(kept, false));
    EXPECT_FALSE(frame->removeView(kept));
    EXPECT_EQ(frame->getNbViews(), 0);
    EXPECT_EQ(kept->getFrame(), nullptr);
    EXPECT_EQ(log.count("gone deleted"), 1);
    EXPECT_EQ(log.count("kept deleted"), 0);
    EXPECT_EQ(log.count("kept removed from its frame"), 1);
    delete kept;
}

TEST_F(FrameTest, AClickGoesToTheTopmostViewUnderThePointerThatTakesTheMouse) {
    auto* bottom = new SolidView(CRect(0, 0, 10, 10), kRed, &log, "bottom");
    auto* top = new SolidView(CRect(5, 0, 15, 10), kGreen, &log, "top");
    frame->addView(bottom);
    frame->addView(top);
    // x 7 lies in both views, so only their order decides; x 2 below lies in the bottom view
    // alone.
    window->pushPress(CPoint(7, 3), kLButton);
    window->pushPress(CPoint(2, 3), kRButton | kShift);
    // The right and bottom coordinates of a view count as a hit, so the log expects this press for
    // top.
    window->pushPress(CPoint(15, 10), kLButton);  // on the top view's far edges
    window->pushPress(CPoint(18, 3), kLButton);   // on no view
    frame->serveEvents();
    // A view with the mouse disabled is passed over rather than swallowing the press, so the same
    // point now reaches bottom.
    top->setMouseEnabled(false);
    window->pushPress(CPoint(7, 3), kLButton);
    frame->serveEvents();
    const long left = kLButton;
    const long rightShift = kRButton | kShift;
    const std::vector<std::string> expected = {"bottom attached to its frame",
                                               "top attached to its frame",
                                               "top mouse 7,3 " + std::to_string(left),
                                               "bottom mouse 2,3 " + std::to_string(rightShift),
                                               "top mouse 15,10 " + std::to_string(left),
                                               "bottom mouse 7,3 " + std::to_string(left)};
    EXPECT_EQ(log.entries, expected);
}

TEST_F(FrameTest, AModalViewAloneGetsClicks) {
    auto* other = new SolidView(CRect(0, 0, 10, 10), kRed, &log, "other");
    auto* modal = new SolidView(CRect(12, 0, 14, 2), kGreen, &log, "modal");
    frame->addView(other);
    frame->addView(modal);
    ASSERT_TRUE(frame->setModalView(modal));
    // The point is outside the modal view's rectangle and inside the other's, so position plays no
    // part while a view is modal.
    window->pushPress(CPoint(3, 3), kLButton);
    frame->serveEvents();
    EXPECT_EQ(log.count("modal mouse 3,3 1"), 1);
    EXPECT_EQ(log.count("other mouse 3,3 1"), 0);
    // Passing null ends the modal state, and presses are matched by position again.
    EXPECT_TRUE(frame->setModalView(nullptr));
    window->pushPress(CPoint(3, 3), kLButton);
    frame->serveEvents();
    EXPECT_EQ(log.count("other mouse 3,3 1"), 1);
}

// A control that draws its value as a grey level and counts its draws.
class GreyControl : public CControl {
public:
    using CControl::CControl;
    void draw(CDrawContext* context) override {
        ++draws;
        // The clamp keeps the cast in range, since setValue stores values outside 0 to 1. The
        // factor 250 gives whole levels for the values used here: 0.5 becomes 125 and 0.2 becomes
        // 50.
        const auto level = static_cast<std::uint8_t>(clampToRange(getValue()) * 250.0f);
        context->clearRect(size, makePixel(level, level, level, kOpaque));
    }
    int draws = 0;
};

TEST_F(FrameTest, ADirtyControlIsRedrawnAtTheNextPaintAndOnlyThen) {
    auto* control = new GreyControl(CRect(2, 2, 6, 6));
    frame->addView(control);
    frame->paintDirty();
    EXPECT_EQ(screen(3, 3).red, 125);  // default value 0.5
    window->takeShownAreas();
    // Later checks count from here, so they don't depend on how many draws the first paint took.
    const int drawsBefore = control->draws;

    control->setValue(0.2f);
    EXPECT_TRUE(control->isDirty());
    EXPECT_EQ(screen(3, 3).red, 125);  // nothing drawn yet
    EXPECT_EQ(control->draws, drawsBefore);
    frame->paintDirty();
    EXPECT_EQ(screen(3, 3).red, 50);
    // Only the control's own rectangle is shown, not the whole frame.
    EXPECT_EQ(window->takeShownAreas(), std::vector<CRect>{CRect(2, 2, 6, 6)});
    EXPECT_FALSE(control->isDirty());

    // Nothing changed: nothing drawn, nothing shown.
    control->setValue(0.2f);
    frame->paintDirty();
    EXPECT_EQ(control->draws, drawsBefore + 1);
    EXPECT_TRUE(window->takeShownAreas().empty());

    // setDirty forces a redraw with the same value.
    control->setDirty(true);
    frame->paintDirty();
    EXPECT_EQ(control->draws, drawsBefore + 2);
}

TEST_F(FrameTest, SetValueStoresWithoutClamping) {
    // This control can live on the stack because it is never added to the frame, which would
    // delete it.
    CControl control(CRect(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(control.getValue(), 0.5f);
    EXPECT_FLOAT_EQ(control.getWheelInc(), 0.1f);
    control.setValue(1.7f);
    EXPECT_FLOAT_EQ(control.getValue(), 1.7f);
    control.setValue(-3.0f);
    EXPECT_FLOAT_EQ(control.getValue(), -3.0f);
    control.setTag(42);
    EXPECT_EQ(control.getTag(), 42);
}

TEST_F(FrameTest, ARepaintDrawsFromTheBackgroundUp) {
    CBitmap* ground = new CBitmap(kBackgroundImage);  // 16 x 12: red 15 x, green 20 y
    frame->setBackground(ground);
    // The frame holds its own reference to the bitmap, so the test gives up the one it got from
    // new.
    ground->forget();
    CBitmap* image = new CBitmap(kSwitchImage);  // upper blue, lower green at alpha 128
    auto* control = new CControl(CRect(4, 0, 8, 8), nullptr, 0, image);
    image->forget();
    control->setTransparency(true);
    frame->addView(control);
    // At (4, 5) red is 60 * 127 / 255, about 30, and green is 128 + 100 * 127 / 255, about 178.
    // Blending again over that result would halve red to about 15, so the expected 30 holds only
    // if each redraw starts with the background.
    frame->paintDirty();
    // Drawn twice more: the half-transparent part must not build up.
    control->setDirty(true);
    frame->paintDirty();
    control->setDirty(true);
    frame->paintDirty();
    // (60, 100, 100) under green at alpha 128.
    EXPECT_EQ(screen(4, 5), (CColor{30, 178, 50, 255}));
    // The upper half of the image is opaque, so nothing of the background shows through.
    EXPECT_EQ(screen(4, 1), (CColor{0, 0, 255, 255}));
    // One pixel left of the control, the plain background remains: 15 * 3 and 20 * 5.
    EXPECT_EQ(screen(3, 5), (CColor{45, 100, 100, 255}));
}

TEST_F(FrameTest, ExposedPartsArePaintedAgain) {
    frame->addView(new SolidView(CRect(0, 0, 20, 10), kBlue));
    frame->paintDirty();
    window->takeShownAreas();
    window->pushExpose(CRect(3, 4, 9, 6));
    window->pushExpose(CRect(15, 8, 30, 30));  // partly outside the window
    frame->serveEvents();
    EXPECT_TRUE(window->takeShownAreas().empty());  // painting waits for paintDirty
    frame->paintDirty();
    // The two areas stay separate and in the order they were queued, and the second is cut to the
    // 20 x 10 window.
    const std::vector<CRect> expected = {CRect(3, 4, 9, 6), CRect(15, 8, 20, 10)};
    EXPECT_EQ(window->takeShownAreas(), expected);
}

TEST_F(FrameTest, SetDirtyRepaintsTheWholeFrame) {
    frame->paintDirty();
    window->takeShownAreas();
    frame->setDirty(true);
    EXPECT_TRUE(frame->isDirty());
    frame->paintDirty();
    EXPECT_EQ(window->takeShownAreas(), std::vector<CRect>{CRect(0, 0, 20, 10)});
    EXPECT_FALSE(frame->isDirty());
}

TEST_F(FrameTest, PressesWhileAViewTracksTheMouseAreDropped) {
    // A view whose press handler serves the window again, as drag loops do.
    class Tracker : public CView {
    public:
        using CView::CView;
        void mouse(CDrawContext*, CPoint&, long) override {
            ++presses;
            // This nested call takes the second press from the queue while the first is still
            // being handled. The press is discarded, not kept for later, so the count stays at 1
            // when the outer call returns.
            getFrame()->serveEvents();
        }
        int presses = 0;
    };
    auto* tracker = new Tracker(CRect(0, 0, 20, 10));
    frame->addView(tracker);
    window->pushPress(CPoint(1, 1), kLButton);
    window->pushPress(CPoint(2, 2), kLButton);  // arrives during the first press
    frame->serveEvents();
    EXPECT_EQ(tracker->presses, 1);
    // A press after the handler has returned is delivered, which shows that the dropping ends with
    // the tracking.
    window->pushPress(CPoint(3, 3), kLButton);
    frame->serveEvents();
    EXPECT_EQ(tracker->presses, 2);
}

TEST(FrameWithoutWindow, StillDrawsIntoItsBuffer) {
    struct NoWindow {
        static std::unique_ptr<PlatformWindow> make(void*, int, int) { return nullptr; }
    };
    // The factory is global and no fixture restores it here, so the test resets it at the end;
    // otherwise later frames would get no window either.
    setPlatformWindowFactory(&NoWindow::make);
    CFrame frame(CRect(0, 0, 4, 4), nullptr, nullptr);
    EXPECT_FALSE(frame.isOpen());
    frame.addView(new SolidView(CRect(0, 0, 2, 2), kRed));
    frame.serveEvents();
    frame.paintDirty();
    EXPECT_EQ(colorOf(frame.getDrawContext()->pixelAt(1, 1)), (CColor{255, 0, 0, 255}));
    // With no window to ask, the button state reads as no button held.
    EXPECT_EQ(frame.getDrawContext()->getMouseButtons(), 0);
    setPlatformWindowFactory(nullptr);
}

}  // namespace
