/*
 * Implements what controls share: redraw tracking, background drawing and calls to the listener. A
 * stored value marks nothing by itself; isDirty finds the change by comparing it with drawnValue,
 * which setDirty(false) brings up to date. The listener hears of a change when a control calls
 * notifyValueChanged, not from setValue.
 */
#include "control.h"

#include "bitmap.h"
#include "draw_context.h"
#include "mouse_state.h"

long CControlListener::controlModifierClicked(CDrawContext*, CControl*, long) { return 0; }

CControl::CControl(const CRect& r, CControlListener* owner, long controlTag, CBitmap* bitmap)
    : CView(r), listener(owner), tag(controlTag) {
    setBackground(bitmap);
}

bool CControl::isDirty() const {
    const float current = value.load();
    // NaN compares unequal even to itself, so without this test a NaN value would keep the control
    // dirty after every repaint.
    const bool bothNaN = current != current && drawnValue != drawnValue;
    return CView::isDirty() || (current != drawnValue && !bothNaN);
}

void CControl::setDirty(bool state) {
    if (!state) {
        drawnValue = value.load();
    }
    CView::setDirty(state);
}

void CControl::draw(CDrawContext* context) { drawBitmap(context, background, size, CPoint()); }

void CControl::notifyValueChanged(CDrawContext* context) {
    if (listener != nullptr) {
        listener->valueChanged(context, this);
    }
}

bool CControl::listenerTookModifierClick(CDrawContext* context, long buttons) {
    // A press without modifier keys never reaches controlModifierClicked, and without a listener
    // the control handles the press itself.
    return listener != nullptr && (buttons & kAnyModifier) != 0 &&
           listener->controlModifierClicked(context, this, buttons) != 0;
}

long CControl::pressButtons(CDrawContext* context, long buttons) {
    if (buttons == -1) {
        return context != nullptr ? context->getMouseButtons() : 0;
    }
    return buttons;
}

void CControl::drawBitmap(CDrawContext* context, const CBitmap* bitmap, const CRect& rect,
                          const CPoint& offset) const {
    if (bitmap == nullptr) {
        return;
    }
    if (transparent) {
        bitmap->draw(context, rect, offset);
    } else {
        bitmap->drawOpaque(context, rect, offset);
    }
}

float CControl::clampToRange(float v) {
    // Written as a negated comparison because NaN fails every comparison and so ends here too.
    if (!(v > 0.0f)) {
        return 0.0f;
    }
    return v > 1.0f ? 1.0f : v;
}
