#include "anim_knob.h"

#include <cmath>

#include "bitmap.h"
#include "draw_context.h"
#include "frame.h"
#include "mouse_state.h"

namespace {

constexpr float kPi = 3.14159265358979f;

}  // namespace

CAnimKnob::CAnimKnob(const CRect& r, CControlListener* owner, long controlTag, int frames,
                     int height, CBitmap* bitmap, const CPoint&)
    : CControl(r, owner, controlTag, bitmap), frameCount(frames), frameHeight(height) {}

int CAnimKnob::frameForValue(float v) const {
    if (frameCount <= 1 || !(v > 0.0f)) {
        return 0;
    }
    const float frame = std::floor(v * static_cast<float>(frameCount - 1));
    return frame >= static_cast<float>(frameCount - 1) ? frameCount - 1 : static_cast<int>(frame);
}

void CAnimKnob::draw(CDrawContext* context) {
    drawBitmap(context, background, size, CPoint(0, frameForValue(getValue()) * frameHeight));
}

void CAnimKnob::changeValue(CDrawContext* context, float newValue) {
    newValue = clampToRange(newValue);
    if (newValue != getValue()) {
        setValue(newValue);
        notifyValueChanged(context);
    }
}

void CAnimKnob::mouse(CDrawContext* context, CPoint& where, long buttons) {
    if (!mouseEnabled) {
        return;
    }
    buttons = pressButtons(context, buttons);
    if (listenerTookModifierClick(context, buttons) || (buttons & kLButton) == 0) {
        return;
    }
    // From here to endEdit the frame outlives a close by the host, so the edit
    // it began is always ended.
    CFrame::TrackingScope tracking(frame);
    if (frame != nullptr) {
        frame->beginEdit(tag);
    }
    if (buttons & kControl) {
        changeValue(context, kDefaultValue);
    } else {
        const int mode = (buttons & kAlt)
                             ? kCircularMode
                             : (frame != nullptr ? frame->getKnobMode() : kCircularMode);
        if (frame != nullptr) {
            frame->setEditView(this);
        }
        if (mode == kLinearMode) {
            trackLinear(context, where);
        } else {
            trackCircular(context, where);
        }
        if (frame != nullptr) {
            frame->setEditView(nullptr);
        }
    }
    if (frame != nullptr) {
        frame->endEdit(tag);
    }
}

// Each pass adds the distance moved since the last pass, so the knob answers at
// once when the pointer comes back from beyond an end, and Shift can be pressed
// or let go halfway through. The listener and the idle step reach the host,
// which may close the editor: the loop then stops. Where the button was let go
// counts too: a quick drag may get there after the loop's last look, or before
// its first.
void CAnimKnob::trackLinear(CDrawContext* context, CPoint last) {
    long held = 0;
    while (!isFrameClosed() && ((held = context->getMouseButtons()) & kLButton) != 0) {
        moveLinear(context, last, held);
        if (frame != nullptr && !isFrameClosed()) {
            frame->doIdleStuff();
        }
    }
    if (!isFrameClosed()) {
        moveLinear(context, last, held);
    }
}

void CAnimKnob::moveLinear(CDrawContext* context, CPoint& last, long held) {
    const CPoint now = context->getMouseLocation();
    const int distance = (now.x - last.x) + (last.y - now.y);
    last = now;
    if (distance != 0) {
        const float range = (held & kShift) ? kFineLinearRange : kLinearRange;
        changeValue(context, getValue() + static_cast<float>(distance) / range);
    }
}

void CAnimKnob::trackCircular(CDrawContext* context, CPoint last) {
    while (!isFrameClosed() && (context->getMouseButtons() & kLButton) != 0) {
        last = context->getMouseLocation();
        changeValue(context, circularValueAt(last, getValue()));
        if (frame != nullptr && !isFrameClosed()) {
            frame->doIdleStuff();
        }
    }
    if (!isFrameClosed()) {
        const CPoint released = context->getMouseLocation();
        if (released != last) {
            changeValue(context, circularValueAt(released, getValue()));
        }
    }
}

float CAnimKnob::circularValueAt(const CPoint& p, float current) const {
    // Twice the offsets from the centre keep half pixels of an even size exact.
    const int dx = 2 * p.x - (size.left + size.right);
    const int dy = 2 * p.y - (size.top + size.bottom);
    if (dx == 0 && dy == 0) {
        return current;
    }
    // Degrees clockwise from straight up, -180 to 180.
    const float degrees =
        std::atan2(static_cast<float>(dx), static_cast<float>(-dy)) * 180.0f / kPi;
    const float half = kSweepDegrees / 2.0f;
    if (degrees < -half || degrees > half) {
        return current < 0.5f ? 0.0f : 1.0f;
    }
    return (degrees + half) / kSweepDegrees;
}

bool CAnimKnob::onWheel(CDrawContext* context, const CPoint&, float distance, long buttons) {
    if (!mouseEnabled) {
        return false;
    }
    const float step = (buttons & kShift) ? kFineWheelStep : wheelInc;
    changeValue(context, getValue() + distance * step);
    return true;
}
