// What a control tells its owner (the editor) about user changes.
#pragma once

class CControl;
class CDrawContext;

class CControlListener {
public:
    virtual ~CControlListener() = default;

    // [main-thread] The user changed the control's value (once per change or drag pass).
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
    // [main-thread] A press with modifier keys (CButton bits in button), offered before the
    // control handles it; a non-zero answer takes the press away from it.
    virtual long controlModifierClicked(CDrawContext* context, CControl* control, long button);
};
