// A view with a value from 0 to 1, a tag naming it to its listener, and a
// background bitmap.
#pragma once

#include "control_listener.h"
#include "relaxed_float.h"
#include "view.h"

class CControl : public CView {
public:
    static constexpr float kDefaultValue = 0.5f;
    static constexpr float kDefaultWheelStep = 0.1f;

    // [main-thread] background may be null; the control holds one reference to it.
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0,
             CBitmap* background = nullptr);

    // [any-thread] Stores the value as given, without clamping; the control redraws at the
    // next idle when it differs from the value last drawn.
    virtual void setValue(float newValue) { value.store(newValue); }
    // [any-thread] The value last stored.
    virtual float getValue() const { return value.load(); }

    virtual void setTag(long newTag) { tag = newTag; }
    long getTag() const { return tag; }

    void setListener(CControlListener* newListener) { listener = newListener; }
    CControlListener* getListener() const { return listener; }

    void setWheelInc(float step) { wheelInc = step; }
    float getWheelInc() const { return wheelInc; }

    // [main-thread] Dirty while the value differs from the one last drawn, or after
    // setDirty(true).
    bool isDirty() const override;
    // [any-thread] With true, the control is drawn again at the next idle (a
    // parameter change asks so). With false, which only the repaint does (on the
    // main thread), the current value counts as drawn.
    void setDirty(bool state = true) override;

    // [main-thread] Draws the background bitmap over the control's rectangle.
    void draw(CDrawContext* context) override;

protected:
    // [main-thread] Tells the listener of a user change.
    void notifyValueChanged(CDrawContext* context);
    // [main-thread] Offers a press with modifier keys to the listener first; true when the
    // listener took it (the control then ignores the press).
    bool listenerTookModifierClick(CDrawContext* context, long buttons);
    // [main-thread] The buttons of a press: as given, or read now when given as -1.
    static long pressButtons(CDrawContext* context, long buttons);
    // [main-thread] Draws a bitmap over rect from offset, as the transparency flag says.
    void drawBitmap(CDrawContext* context, const CBitmap* bitmap, const CRect& rect,
                    const CPoint& offset) const;
    // [any-thread] value limited to 0..1 (a NaN becomes 0).
    static float clampToRange(float value);

    CControlListener* listener;
    long tag;
    float wheelInc = kDefaultWheelStep;

private:
    RelaxedFloat value{kDefaultValue};
    // The value as last drawn; touched on the GUI thread only.
    float drawnValue = kDefaultValue;
};
