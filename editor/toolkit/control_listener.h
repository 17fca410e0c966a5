// What a control tells its owner (the editor) about user changes.
//
// Threads: GUI thread (the calls come from mouse handling and drag loops).
#pragma once

class CControl;
class CDrawContext;

class CControlListener {
public:
    virtual ~CControlListener() = default;

    // The user changed the control's value (once per change or drag pass).
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
    // A press with modifier keys (CButton bits in button), offered before the
    // control handles it; a non-zero answer takes the press away from it.
    virtual long controlModifierClicked(CDrawContext* context, CControl* control, long button);
};
