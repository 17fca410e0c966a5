/*
 * A left click switches the control between two rectangles. mouse calls open or close, each sets
 * the value that draw tests and resizes the view, and a completed switch then reaches the
 * listener. Resizing overwrites size, so clickArea carries the closed rectangle through the open
 * state.
 */
#include "splash_screen.h"

#include "bitmap.h"
#include "frame.h"
#include "mouse_state.h"

CSplashScreen::CSplashScreen(const CRect& r, CControlListener* owner, long controlTag,
                             CBitmap* bitmap, const CRect& display, const CPoint& from)
    : CControl(r, owner, controlTag, bitmap), displayRect(display), offset(from), clickArea(r) {
    setValue(0.0f);
}

void CSplashScreen::draw(CDrawContext* context) {
    if (isOpen()) {
        drawBitmap(context, background, size, offset);
    }
}

void CSplashScreen::mouse(CDrawContext* context, CPoint&, long buttons) {
    if (!mouseEnabled) {
        return;
    }
    buttons = pressButtons(context, buttons);
    if (listenerTookModifierClick(context, buttons) || (buttons & kLButton) == 0) {
        return;
    }
    if (isOpen()) {
        close();
    } else if (!open()) {
        return;
    }
    notifyValueChanged(context);
}

bool CSplashScreen::open() {
    // Asked first: a refusal leaves value and rectangle untouched, and mouse returns without
    // notifying.
    if (frame != nullptr && !frame->setModalView(this)) {
        return false;  // another view is modal already
    }
    clickArea = size;
    setValue(1.0f);
    setViewSize(displayRect);
    return true;
}

void CSplashScreen::close() {
    setValue(0.0f);
    setViewSize(clickArea);
    if (frame != nullptr) {
        frame->setModalView(nullptr);
        frame->setDirty(true);
    }
}
