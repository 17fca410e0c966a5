// A rectangle of the editor window that draws itself and may take the mouse.
#pragma once

#include <atomic>

#include "geometry.h"

class CBitmap;
class CDrawContext;
class CFrame;

class CView {
public:
    explicit CView(const CRect& size);
    // [main-thread] Drops the background bitmap's reference.
    virtual ~CView();

    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    // [main-thread] Draws the whole view into the context (frame coordinates).
    virtual void draw(CDrawContext* context);
    // [main-thread] A press at where (frame coordinates). buttons holds the pressed button and
    // the modifier keys (CButton bits); -1 means read them now from the context.
    virtual void mouse(CDrawContext* context, CPoint& where, long buttons = -1);
    // [main-thread] A turn of the mouse wheel by distance notches (positive: away from the
    // user), with the modifier keys in buttons. Answers whether it was used.
    virtual bool onWheel(CDrawContext* context, const CPoint& where, float distance, long buttons);

    // [main-thread] The frame added the view (parent is the frame; getFrame already answers
    // it) or is about to take it out (getFrame still answers it until after).
    virtual bool attached(CView* parent);
    virtual bool removed(CView* parent);

    // [main-thread] Whether the view must be drawn again at the next idle.
    virtual bool isDirty() const { return dirty.load(std::memory_order_relaxed); }
    // [any-thread] With true, the view is drawn again at the next idle; false
    // (the repaint, on the main thread) clears the mark.
    virtual void setDirty(bool state = true) { dirty.store(state, std::memory_order_relaxed); }

    const CRect& getViewSize() const { return size; }
    virtual void setViewSize(const CRect& newSize);

    void setMouseEnabled(bool state = true) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }

    // [main-thread] A transparent view lays its bitmaps over what lies behind it with their
    // per-pixel alpha; an opaque one covers its rectangle with them.
    virtual void setTransparency(bool state) { transparent = state; }
    bool getTransparency() const { return transparent; }

    // [main-thread] The background bitmap; the view holds one reference to it. May be null.
    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    // [main-thread] The frame the view belongs to, from attached to removed; else null.
    CFrame* getFrame() const { return frame; }
    // Whether the editor closed the view's frame (inside a mouse-tracking loop).
    bool isFrameClosed() const;

protected:
    friend class CFrame;

    CRect size;
    CBitmap* background = nullptr;
    CFrame* frame = nullptr;
    bool mouseEnabled = true;
    bool transparent = false;

private:
    std::atomic<bool> dirty{true};
};
