// Bitmaps are reference counted: created with one holder, deleted when the
// last holder lets go; a view using one as its background is a holder.
#include <gtest/gtest.h>

#include "anim_knob.h"
#include "bitmap.h"
#include "control.h"
#include "toolkit_test_support.h"

namespace {

// TrackedBitmap sets a flag in its destructor, which shows the moment reference counting deletes
// it. The destructor is protected, so the tests can end a bitmap only through forget. They hand it
// to controls and a frame, which take references of their own, and then release the holders in
// different orders to show that the last one, whichever it is, causes the deletion.
class TrackedBitmap : public CBitmap {
public:
    explicit TrackedBitmap(bool* deletedFlag) : CBitmap(2, 2), deleted(deletedFlag) {}

protected:
    ~TrackedBitmap() override { *deleted = true; }

private:
    // Borrowed from the test, where the flag has to outlive the bitmap.
    bool* deleted;
};

TEST(BitmapReferences, StartAtOneAndDeleteAtZero) {
    bool deleted = false;
    CBitmap* bitmap = new TrackedBitmap(&deleted);
    EXPECT_EQ(bitmap->getNbReference(), 1);
    bitmap->remember();
    bitmap->remember();
    EXPECT_EQ(bitmap->getNbReference(), 3);
    bitmap->forget();
    bitmap->forget();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(bitmap->getNbReference(), 1);
    bitmap->forget();
    EXPECT_TRUE(deleted);
}

TEST(BitmapReferences, AControlHoldsItsBackgroundUntilDeleted) {
    bool deleted = false;
    CBitmap* bitmap = new TrackedBitmap(&deleted);
    auto* control = new CControl(CRect(0, 0, 2, 2), nullptr, 0, bitmap);
    EXPECT_EQ(bitmap->getNbReference(), 2);
    EXPECT_EQ(control->getBackground(), bitmap);
    bitmap->forget();  // the creator lets go; the control still holds it
    EXPECT_FALSE(deleted);
    delete control;
    EXPECT_TRUE(deleted);
}

TEST(BitmapReferences, ReplacingABackgroundReleasesTheOldOne) {
    bool firstDeleted = false;
    bool secondDeleted = false;
    CBitmap* first = new TrackedBitmap(&firstDeleted);
    CBitmap* second = new TrackedBitmap(&secondDeleted);
    CControl control(CRect(0, 0, 2, 2), nullptr, 0, first);
    first->forget();
    // The control is now the only holder, so letting go of the old background before taking the
    // new one would delete the bitmap in the middle of the call.
    control.setBackground(first);  // the same one again changes nothing
    EXPECT_EQ(first->getNbReference(), 1);
    control.setBackground(second);
    EXPECT_TRUE(firstDeleted);
    EXPECT_EQ(second->getNbReference(), 2);
    control.setBackground(nullptr);
    EXPECT_EQ(second->getNbReference(), 1);
    second->forget();
    EXPECT_TRUE(secondDeleted);
}

TEST(BitmapReferences, SharedByViewsOfAFrameAndReleasedWithThem) {
    // The offscreen window factory has to be in place before the frame is constructed.
    OffscreenWindow::install();
    bool deleted = false;
    CBitmap* strip = new TrackedBitmap(&deleted);
    {
        CFrame frame(CRect(0, 0, 10, 10), nullptr, nullptr);
        frame.setBackground(strip);
        frame.addView(new CAnimKnob(CRect(0, 0, 2, 2), nullptr, 1, 1, 2, strip));
        frame.addView(new CAnimKnob(CRect(2, 0, 4, 2), nullptr, 2, 1, 2, strip));
        // The four holders are the creator, the frame for its background and the two knobs.
        EXPECT_EQ(strip->getNbReference(), 4);
        strip->forget();
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
    // The factory is taken out again only after the frame has gone at the end of the block, so
    // later tests do not inherit it.
    setPlatformWindowFactory(nullptr);
}

}  // namespace
