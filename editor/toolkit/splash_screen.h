// A small click area that opens a picture over a larger part of the window
// until the next click.
#pragma once

#include "control.h"

class CSplashScreen : public CControl {
public:
    // [main-thread] size: the click area while closed. displayRect: where the bitmap is shown,
    // from offset onward, while open.
    CSplashScreen(const CRect& size, CControlListener* listener, long tag, CBitmap* bitmap,
                  const CRect& displayRect, const CPoint& offset);

    // [main-thread] Open (value not 0): the bitmap over the display rectangle; closed: nothing.
    void draw(CDrawContext* context) override;
    // [main-thread] A left click opens it (value 1): it grows to the display rectangle and
    // becomes the frame's modal view, so it alone gets clicks. The next left
    // click closes it (value 0): back to the click area, no longer modal, and
    // the whole frame is drawn again. Each tells the listener.
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;

    bool isOpen() const { return getValue() != 0.0f; }

private:
    bool open();
    void close();

    CRect displayRect;
    CPoint offset;
    CRect clickArea;
};
