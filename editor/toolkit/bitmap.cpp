/*
 * Keeps a PNG resource encoded until its pixels are needed, then draws the bitmap into a context.
 * The resource constructor reads the size and remembers where the encoded bytes lie; getPixel,
 * setPixel and drawWith each start with ensurePixels, which decodes them once. Both draw methods
 * go through drawWith, which does the clipping and leaves the mixing of two pixels to the function
 * it is given.
 */
#include "bitmap.h"

#include "draw_context.h"
#include "platform_resources.h"
#include "png_decoder.h"

namespace {

constexpr const char* kImageResourceType = "PNG";

}  // namespace

CBitmap::CBitmap(long id) : resourceId(id) {
    // The resource stays in the module's memory for the module's life.
    const ResourceBytes bytes = findResource(kImageResourceType, static_cast<int>(id));
    if (bytes.found() && readPngSize(bytes.data, bytes.size, width, height)) {
        pendingData = bytes.data;
        pendingSize = bytes.size;
    }
}

void CBitmap::ensurePixels() const {
    if (pendingData == nullptr) {
        return;
    }
    DecodedImage image;
    const bool decoded = decodePng(pendingData, pendingSize, image);
    // Cleared before the result is looked at, so a PNG that fails to decode is not tried again on
    // every draw.
    pendingData = nullptr;
    pendingSize = 0;
    // Callers may already have used the header's size, and indexing relies on pixels holding
    // exactly width x height entries, so a decoded image of another size counts as a failure.
    if (decoded && image.width == width && image.height == height) {
        pixels = std::move(image.pixels);
    } else {
        width = 0;
        height = 0;
    }
}

// One bad dimension empties both, so (5, 0) gives 0 x 0. pixels is sized from the members, which
// are declared before it and so already set.
CBitmap::CBitmap(int w, int h)
    : width(w > 0 && h > 0 ? w : 0),
      height(w > 0 && h > 0 ? h : 0),
      pixels(static_cast<size_t>(width) * height, 0) {}

void CBitmap::forget() {
    if (--references <= 0) {
        delete this;
    }
}

Pixel CBitmap::getPixel(int x, int y) const {
    // Must precede the bounds test: a failed decode makes the size 0 x 0, and the test then
    // rejects every index into the empty pixels.
    ensurePixels();
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return 0;
    }
    return pixels[static_cast<size_t>(y) * width + x];
}

void CBitmap::setPixel(int x, int y, const CColor& color, std::uint8_t alpha) {
    ensurePixels();
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    pixels[static_cast<size_t>(y) * width + x] =
        makePixel(premultiply(color.red, alpha), premultiply(color.green, alpha),
                  premultiply(color.blue, alpha), alpha);
}

template <typename Combine>
void CBitmap::drawWith(CDrawContext* context, const CRect& rect, const CPoint& offset,
                       Combine combine) const {
    if (context == nullptr) {
        return;
    }
    ensurePixels();
    if (width == 0) {
        return;
    }
    // The bitmap's own extent in context coordinates, cut to rect and the clip.
    const int dx = rect.left - offset.x;
    const int dy = rect.top - offset.y;
    // With rect.left 10 and offset.x 4, dx is 6, so context column 10 reads bitmap column 10 - 6 =
    // 4.
    CRect area(dx, dy, dx + width, dy + height);
    area = area.intersection(rect).intersection(context->getClipRect());
    if (area.isEmpty()) {
        return;
    }
    Pixel* target = context->pixels();
    for (int y = area.top; y < area.bottom; ++y) {
        const Pixel* from = pixels.data() + static_cast<size_t>(y - dy) * width + (area.left - dx);
        Pixel* to = target + static_cast<size_t>(y) * context->stride() + area.left;
        for (int x = 0; x < area.width(); ++x) {
            to[x] = combine(from[x], to[x]);
        }
    }
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) const {
    drawWith(context, rect, offset,
             [](Pixel source, Pixel under) { return blendOver(source, under); });
}

void CBitmap::drawOpaque(CDrawContext* context, const CRect& rect, const CPoint& offset) const {
    // The colour bytes stay premultiplied, so a half-transparent white pixel lands as opaque
    // mid-grey.
    drawWith(context, rect, offset,
             [](Pixel source, Pixel) { return source | makePixel(0, 0, 0, kOpaque); });
}
