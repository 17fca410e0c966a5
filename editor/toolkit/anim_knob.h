// A knob drawn from a vertical film strip of equally tall frames.
#pragma once

#include "control.h"

class CAnimKnob : public CControl {
public:
    // Pixels of drag (right or up) that move the value by its whole range.
    static constexpr float kLinearRange = 200.0f;
    static constexpr float kFineLinearRange = 300.0f;  // with Shift
    static constexpr float kFineWheelStep = 0.01f;     // with Shift
    // The strip's frames span this angle, centred on straight up: the first
    // frame points kSweepDegrees / 2 left of up, the last as far right.
    static constexpr float kSweepDegrees = 300.0f;

    // [main-thread] frameCount frames of frameHeight pixels, top to bottom, in bitmap.
    // offset stays in the signature because the toolkit's knob takes one (an
    // editor passes its rectangle's top-left corner), but a knob always draws
    // its frame over its own rectangle, so the value has no effect.
    CAnimKnob(const CRect& size, CControlListener* listener, long tag, int frameCount,
              int frameHeight, CBitmap* bitmap, const CPoint& offset = CPoint());

    // [main-thread] The frame for a value: floor(value x (frameCount - 1)), kept in range.
    int frameForValue(float value) const;
    int getFrameCount() const { return frameCount; }

    void draw(CDrawContext* context) override;

    // [main-thread] Left press: Ctrl sets the default 0.5; otherwise a drag in the frame's
    // knob mode (Alt: always circular) until the button is let go, the place
    // where it is let go included. Each change tells the listener; the whole
    // press is one edit (beginEdit / endEdit).
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
    // [main-thread] Each notch adds the wheel step (0.1; with Shift 0.01), limited to 0..1.
    bool onWheel(CDrawContext* context, const CPoint& where, float distance, long buttons) override;

    // [main-thread] The value a circular drag gives at point p (frame coordinates), or
    // `current` when p is the knob's centre. Below the knob, outside the sweep,
    // the value stays at the end of the sweep nearer to `current`.
    float circularValueAt(const CPoint& p, float current) const;

private:
    void changeValue(CDrawContext* context, float newValue);
    void trackLinear(CDrawContext* context, CPoint where);
    // One step of a linear drag: the distance from last to the pointer now.
    void moveLinear(CDrawContext* context, CPoint& last, long held);
    void trackCircular(CDrawContext* context, CPoint where);

    int frameCount;
    int frameHeight;
};
