// A two-state switch drawn from a bitmap of two frames stacked vertically.
#pragma once

#include "control.h"

class COnOffButton : public CControl {
public:
    // [main-thread] bitmap: upper half shown for value 0, lower half for any other value.
    COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* bitmap);

    void draw(CDrawContext* context) override;
    // [main-thread] A left click toggles the value between 0 and 1, then tells the listener.
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
};
