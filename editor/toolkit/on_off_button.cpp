/*
 * Flips a control's value on a left press and draws the bitmap half that matches it.
 */
#include "on_off_button.h"

#include "bitmap.h"
#include "mouse_state.h"

COnOffButton::COnOffButton(const CRect& r, CControlListener* owner, long controlTag,
                           CBitmap* bitmap)
    : CControl(r, owner, controlTag, bitmap) {}

void COnOffButton::draw(CDrawContext* context) {
    if (background == nullptr) {
        return;
    }
    const int frameHeight = background->getHeight() / 2;
    drawBitmap(context, background, size, CPoint(0, getValue() != 0.0f ? frameHeight : 0));
}

void COnOffButton::mouse(CDrawContext* context, CPoint&, long buttons) {
    if (!mouseEnabled) {
        return;
    }
    buttons = pressButtons(context, buttons);
    // The listener gets first claim on the press; if it takes it, the value stays.
    if (listenerTookModifierClick(context, buttons) || (buttons & kLButton) == 0) {
        return;
    }
    // Set before notifying, so the listener finds the new value.
    setValue(getValue() != 0.0f ? 0.0f : 1.0f);
    notifyValueChanged(context);
}
