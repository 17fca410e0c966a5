// An image in 32-bit premultiplied-alpha pixels, reference counted.
#pragma once

#include <cstddef>
#include <vector>

#include "color.h"
#include "geometry.h"

class CDrawContext;

class CBitmap {
public:
    // [main-thread] The library's resource of type "PNG" with this id. Its size comes from
    // the PNG's header; its pixels are decoded when first drawn or read. A
    // resource that is missing or not laid out as a PNG gives an empty 0 x 0
    // bitmap that draws nothing, as does one whose pixels then fail to
    // decode (its size becomes 0 x 0 from then on). The count starts at 1.
    explicit CBitmap(long resourceId);
    // [main-thread] A width x height bitmap of transparent pixels, for images made in code.
    CBitmap(int width, int height);

    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    long getResourceId() const { return resourceId; }

    // [main-thread] One more holder.
    void remember() { ++references; }
    // [main-thread] One holder fewer; the bitmap deletes itself when none is left.
    void forget();
    int getNbReference() const { return references; }

    // [main-thread] Draws the part of the bitmap from offset onward into rect of the context,
    // over what is there, with the bitmap's per-pixel alpha: context pixel (x, y)
    // gets bitmap pixel (offset.x + x - rect.left, offset.y + y - rect.top).
    // Parts outside the bitmap, the context or its clip are left alone.
    void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint()) const;
    // [main-thread] The same, but the bitmap's pixels replace the context's (alpha ignored).
    void drawOpaque(CDrawContext* context, const CRect& rect,
                    const CPoint& offset = CPoint()) const;

    // [main-thread] The pixel at (x, y) as stored (premultiplied); 0 outside the bitmap.
    Pixel getPixel(int x, int y) const;
    // [main-thread] Sets one pixel from a straight (not premultiplied) colour and alpha.
    void setPixel(int x, int y, const CColor& color, std::uint8_t alpha);

protected:
    // [main-thread] Only forget deletes a bitmap.
    virtual ~CBitmap() = default;

private:
    // Decodes the resource's pixels on first use.
    void ensurePixels() const;

    template <typename Combine>
    void drawWith(CDrawContext* context, const CRect& rect, const CPoint& offset,
                  Combine combine) const;

    long resourceId = -1;
    // The PNG not decoded yet (null once decoded, or for a bitmap made in code).
    mutable const unsigned char* pendingData = nullptr;
    mutable std::size_t pendingSize = 0;
    mutable int width = 0;
    mutable int height = 0;
    mutable std::vector<Pixel> pixels;
    int references = 1;
};
