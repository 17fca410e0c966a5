/*
 * Paints into an in-memory pixel buffer whose rows follow each other without padding, and copies
 * an offscreen buffer onto another context. The painting methods limit themselves to clip, which
 * is kept inside the surface, so clipping also serves as their bounds check. Code that writes
 * through pixels() bypasses this and has to intersect with getClipRect first, as copyFrom does.
 * Mouse queries go through the frame to its platform window.
 */
#include "draw_context.h"

#include <algorithm>

#include "frame.h"
#include "platform_window.h"

// The member order in the class matters: buffer and clip are both computed from width and height,
// which must be set first. Negative sizes become 0 and give an empty buffer.
CDrawContext::CDrawContext(CFrame* owner, int w, int h, Pixel initial)
    : frame(owner),
      width(std::max(w, 0)),
      height(std::max(h, 0)),
      buffer(static_cast<size_t>(width) * height, initial),
      clip(getBounds()) {}

CColor CDrawContext::getPoint(const CPoint& p) const {
    if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) {
        return {0, 0, 0, 0};
    }
    const Pixel pixel = pixelAt(p.x, p.y);
    return {pixelRed(pixel), pixelGreen(pixel), pixelBlue(pixel), pixelAlpha(pixel)};
}

void CDrawContext::drawPoint(const CPoint& p, const CColor& color) {
    // No separate test against the surface is needed, since clip never reaches beyond it.
    if (p.x < clip.left || p.y < clip.top || p.x >= clip.right || p.y >= clip.bottom) {
        return;
    }
    buffer[static_cast<size_t>(p.y) * width + p.x] = solidPixel(color);
}

void CDrawContext::fillRect(const CRect& r) {
    // A rectangle from (10, 10) to (20, 20) paints columns and rows 11 to 19, which leaves a
    // one-pixel border untouched on the left and top.
    clearRect({r.left + 1, r.top + 1, r.right, r.bottom}, solidPixel(fillColor));
}

void CDrawContext::clearRect(const CRect& r, Pixel value) {
    const CRect area = r.intersection(clip);
    if (area.isEmpty()) {
        return;
    }
    for (int y = area.top; y < area.bottom; ++y) {
        Pixel* row = buffer.data() + static_cast<size_t>(y) * width;
        std::fill(row + area.left, row + area.right, value);
    }
}

// Cutting to the surface here is what lets the painting methods index buffer without further
// checks. A rectangle wholly outside leaves nothing to draw on.
void CDrawContext::setClipRect(const CRect& r) { clip = r.intersection(getBounds()); }

void CDrawContext::resetClipRect() { clip = getBounds(); }

long CDrawContext::getMouseButtons() const {
    PlatformWindow* window = frame != nullptr ? frame->getPlatformWindow() : nullptr;
    return window != nullptr ? window->pointerButtons() : 0;
}

CPoint CDrawContext::getMouseLocation() const {
    PlatformWindow* window = frame != nullptr ? frame->getPlatformWindow() : nullptr;
    return window != nullptr ? window->pointerLocation() : CPoint();
}

COffscreenContext::COffscreenContext(CFrame* owner, int w, int h, const CColor& color)
    : CDrawContext(owner, w, h, solidPixel(color)) {}

void COffscreenContext::copyFrom(CDrawContext* dest, const CRect& destRect,
                                 const CPoint& source) const {
    if (dest == nullptr) {
        return;
    }
    // Where this whole surface would land, cut to the target rectangle and clip.
    const int dx = destRect.left - source.x;
    const int dy = destRect.top - source.y;
    // With destRect.left 30 and source.x 10, dx is 20, so this surface's column 10 lands on column
    // 30 of dest.
    CRect area = getBounds().offset(dx, dy);
    area = area.intersection(destRect).intersection(dest->getClipRect());
    if (area.isEmpty()) {
        return;
    }
    Pixel* target = dest->pixels();
    for (int y = area.top; y < area.bottom; ++y) {
        // area lies within this surface's shifted bounds, so y - dy and area.left - dx cannot be
        // negative. The two surfaces may differ in width, hence a stride for each.
        const Pixel* from = pixels() + static_cast<size_t>(y - dy) * stride() + (area.left - dx);
        std::copy(from, from + area.width(),
                  target + static_cast<size_t>(y) * dest->stride() + area.left);
    }
}
