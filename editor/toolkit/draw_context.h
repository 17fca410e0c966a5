// Drawing surfaces: a 32-bit pixel buffer drawn in software, and the offscreen
// kind a control keeps for double buffering.
#pragma once

#include <vector>

#include "color.h"
#include "geometry.h"

class CFrame;

class CDrawContext {
public:
    // [main-thread] A width x height surface filled with one pixel value. frame (may be null)
    // is asked for the mouse state.
    CDrawContext(CFrame* frame, int width, int height, Pixel initial);
    virtual ~CDrawContext() = default;

    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    CFrame* getFrame() const { return frame; }

    // [main-thread] The pixel at p as stored (premultiplied; every colour the context paints
    // is opaque, so its red, green and blue are the colour's). Outside the
    // surface: all four bytes 0.
    CColor getPoint(const CPoint& p) const;
    // [main-thread] Paints one pixel with the colour, solid. Outside the surface or the clip
    // rectangle nothing happens.
    void drawPoint(const CPoint& p, const CColor& color);

    void setFillColor(const CColor& color) { fillColor = color; }
    CColor getFillColor() const { return fillColor; }
    // [main-thread] Fills the inside of r with the fill colour: the rectangle's left column
    // and top row stay unpainted and the fill stops before its right and bottom
    // edges, so pixels x = left + 1 .. right - 1, y = top + 1 .. bottom - 1.
    void fillRect(const CRect& r);

    // [main-thread] The mouse buttons and modifier keys held now (CButton bits), and the
    // pointer in frame coordinates; 0 and (0, 0) without a frame window.
    long getMouseButtons() const;
    CPoint getMouseLocation() const;

    // [main-thread] Drawing is limited to this rectangle (the whole surface by default).
    void setClipRect(const CRect& r);
    void resetClipRect();
    CRect getClipRect() const { return clip; }
    CRect getBounds() const { return {0, 0, width, height}; }

    // [main-thread] Raw access for the toolkit's own blits and for tests.
    Pixel* pixels() { return buffer.data(); }
    const Pixel* pixels() const { return buffer.data(); }
    int stride() const { return width; }
    Pixel pixelAt(int x, int y) const { return buffer[static_cast<size_t>(y) * width + x]; }

    // [main-thread] Sets every pixel of r (clipped) to one value, edges included.
    void clearRect(const CRect& r, Pixel value);

private:
    CFrame* frame;
    int width;
    int height;
    std::vector<Pixel> buffer;
    CRect clip;
    CColor fillColor{0, 0, 0, 0};
};

// A surface a control draws into before one copy puts it on the screen.
class COffscreenContext : public CDrawContext {
public:
    // [main-thread] Starts filled with color (solid).
    COffscreenContext(CFrame* frame, int width, int height, const CColor& color);

    // [main-thread] Copies this surface onto dest: destRect of dest shows the pixels of this
    // surface from source onward (dest pixel (x, y) gets this surface's pixel
    // (source.x + x - destRect.left, source.y + y - destRect.top)). Pixels from
    // outside this surface, or landing outside dest or its clip, are skipped.
    void copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& source) const;
};
