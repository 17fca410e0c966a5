/*
 * Base behaviour for views: drawing and input do nothing, while a new rectangle or background
 * marks the view dirty instead of painting at once. The background's reference is taken and
 * dropped only through setBackground.
 */
#include "view.h"

#include "bitmap.h"
#include "frame.h"

CView::CView(const CRect& r) : size(r) {}

// Inside a destructor this call resolves to CView's own setBackground, even if a subclass
// overrides it.
CView::~CView() { setBackground(nullptr); }

void CView::draw(CDrawContext*) {}

void CView::mouse(CDrawContext*, CPoint&, long) {}

bool CView::onWheel(CDrawContext*, const CPoint&, float, long) { return false; }

bool CView::attached(CView*) {
    setDirty(true);
    return true;
}

bool CView::removed(CView*) { return true; }

void CView::setViewSize(const CRect& newSize) {
    if (frame != nullptr) {
        frame->invalidRect(size);  // what the view covered shows again
    }
    size = newSize;
    setDirty(true);
}

void CView::setBackground(CBitmap* bitmap) {
    if (bitmap == background) {
        return;
    }
    if (bitmap != nullptr) {
        bitmap->remember();
    }
    if (background != nullptr) {
        background->forget();
    }
    background = bitmap;
    setDirty(true);
}

bool CView::isFrameClosed() const { return frame != nullptr && frame->isClosed(); }
