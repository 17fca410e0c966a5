#include "envelope_control.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "frame.h"
#include "mouse_state.h"

namespace {

// Sub-pixel bits of the smooth line's running position.
constexpr int kSubPixelBits = 8;
// Positions count 256 units to the pixel: 640 is pixel 2 and a half.
constexpr int kSubPixelOne = 1 << kSubPixelBits;
constexpr int kSubPixelMask = kSubPixelOne - 1;
constexpr int kFullAlpha = 255;
constexpr int kMaxChannel = 255;
// 1/255 as the blend holds it: single precision.
constexpr float kAlphaScale = 1.0f / 255.0f;

// A value far outside 0 to 1 (which the setters accept) still gives a point the
// drawing can walk to in bounded time and without integer overflow: offsets
// are limited to this many pixels either way.
constexpr float kOffsetLimit = 32768.0f;

// trunc(range x value), computed in single precision; NaN counts as 0.
int scaledOffset(int range, float value) {
    const float product = static_cast<float>(range) * value;
    // This test comes first because NaN fails both comparisons below and would reach the cast,
    // where converting it to int is undefined.
    if (std::isnan(product)) {
        return 0;
    }
    if (product > kOffsetLimit) {
        return static_cast<int>(kOffsetLimit);
    }
    if (product < -kOffsetLimit) {
        return -static_cast<int>(kOffsetLimit);
    }
    return static_cast<int>(product);
}

// Moves old towards target by weight, dropping the fraction of the change: from 140 to 255 at
// alpha 128 the change is 57.7, cut to 57, giving 197. Alpha 255 scales to a weight of 1 and
// reaches the target exactly. For alphas from 0 to 255 the result lies between the two colours;
// the limits below keep any other weight from wrapping round in eight bits.
std::uint8_t blendChannel(std::uint8_t old, std::uint8_t target, float weight) {
    const int change = static_cast<int>(static_cast<float>(target - old) * weight);
    int result = old + change;
    if (result > kMaxChannel) {
        result = kMaxChannel;
    } else if (result < 0) {
        result = 0;
    }
    return static_cast<std::uint8_t>(result);
}

}  // namespace

// The base class starts with the attack tag as the control's current tag; mouse replaces it with
// that of the handle being dragged.
EnvelopeControl::EnvelopeControl(const CRect& r, CControlListener* owner, long attackTagValue,
                                 long decayTagValue, long sustainTagValue, long releaseTagValue,
                                 CColor back, CColor line, CBitmap* handle, CBitmap* bitmap)
    : CControl(r, owner, attackTagValue, bitmap),
      attackTag(attackTagValue),
      decayTag(decayTagValue),
      sustainTag(sustainTagValue),
      releaseTag(releaseTagValue),
      handleBitmap(handle),
      backColor(back),
      lineColor(line) {
    // remember holds a reference to the shared bitmap for this control's lifetime; the destructor
    // gives it back with forget.
    if (handleBitmap != nullptr) {
        handleBitmap->remember();
        handleRect = CRect(0, 0, handleBitmap->getWidth(), handleBitmap->getHeight());
    } else {
        handleRect = CRect(0, 0, kPlainHandleSize, kPlainHandleSize);
    }
    // The two bottom corners depend on the control's size alone, so updatePoint leaves them as
    // they are.
    startPoint = CPoint(kCornerInset, height() - kCornerInset);
    endPoint = CPoint(width() - kCornerInset, height() - kCornerInset);
    updatePoint(kAttackPart);
    updatePoint(kDecayPart);
    updatePoint(kSustainPart);
    updatePoint(kReleasePart);
}

EnvelopeControl::~EnvelopeControl() {
    // The frame calls removed before deleting a view; a control deleted without
    // ever being taken out still must not leak its surface.
    delete offscreen;
    if (handleBitmap != nullptr) {
        handleBitmap->forget();
    }
}

// Recomputes the coordinates that depend on one value. The decay and release points take their x
// and y from different parts, so a change of two values needs two calls, as in dragHandleTo.
void EnvelopeControl::updatePoint(int part) {
    const int q = stageRange();
    switch (part) {
        case kAttackPart:
            attackPoint = CPoint(handleWidth() / 2 + scaledOffset(q, attack), handleHeight() / 2);
            // Decay is measured from the attack point, so moving attack carries the decay handle
            // along. With a stage range of 50, handles 5 wide, attack 0.5 and decay 0.25, the
            // attack x is 2 + 25 = 27 and the decay x is 27 + 12 = 39.
            decayPoint.x = attackPoint.x + scaledOffset(q, decay);
            break;
        case kDecayPart:
            decayPoint.x = attackPoint.x + scaledOffset(q, decay);
            break;
        case kSustainPart: {
            // Sustain 0 rests a handle on the bottom edge and 1 lifts it to the top. In a control
            // 69 high with handles 5 high, 0.5 gives 69 - 2 - 32 = 35. Both points share the
            // level, which keeps the line between them horizontal.
            const int level = height() - handleHeight() / 2 -
                              scaledOffset(height() - handleHeight(), sustain);
            decayPoint.y = level;
            releasePoint.y = level;
            break;
        }
        case kReleasePart:
            // Release is measured back from the right edge: a larger value moves the handle left.
            releasePoint.x = width() - handleWidth() / 2 - scaledOffset(q, release);
            break;
        default:
            break;
    }
}

// The four setters keep the value as given, without clamping, and ask for a redraw. They do not
// call the listener; mouse does that during a drag.
void EnvelopeControl::setAttack(float value) {
    attack = value;
    updatePoint(kAttackPart);
    setDirty(true);
}

void EnvelopeControl::setDecay(float value) {
    decay = value;
    updatePoint(kDecayPart);
    setDirty(true);
}

void EnvelopeControl::setSustain(float value) {
    sustain = value;
    updatePoint(kSustainPart);
    setDirty(true);
}

void EnvelopeControl::setRelease(float value) {
    release = value;
    updatePoint(kReleasePart);
    setDirty(true);
}

bool EnvelopeControl::attached(CView* parent) {
    CControl::attached(parent);
    // Attaching again without a removal in between replaces the old surface. The pointer is
    // cleared before the allocation, so a failure cannot leave it pointing at freed memory.
    delete offscreen;
    offscreen = nullptr;
    try {
        offscreen = new COffscreenContext(getFrame(), width(), height(), backColor);
    } catch (const std::bad_alloc&) {
        offscreen = nullptr;  // drawn as nothing until the next attachment
    }
    return true;
}

bool EnvelopeControl::removed(CView* parent) {
    // Clearing the pointer makes the destructor's delete harmless after a normal removal.
    delete offscreen;
    offscreen = nullptr;
    return CControl::removed(parent);
}

// Handle rectangles are relative to the control, as the offscreen surface is; handleAtPoint shifts
// them to where the control sits.
CRect EnvelopeControl::handleAt(int left, int top) const {
    return CRect(left, top, left + handleWidth(), top + handleHeight());
}

// Every handle is centred on its point (the attack handle's point lies hh/2
// below the top edge), also with a handle bitmap and also when a value outside
// 0 to 1 puts the point outside the control: the surface clips it.
CRect EnvelopeControl::startHandleRect() const {
    return handleAt(0, height() - handleHeight());
}

CRect EnvelopeControl::attackHandleRect() const {
    return handleAt(attackPoint.x - handleWidth() / 2, 0);
}

CRect EnvelopeControl::decayHandleRect() const {
    return handleAt(decayPoint.x - handleWidth() / 2, decayPoint.y - handleHeight() / 2);
}

CRect EnvelopeControl::releaseHandleRect() const {
    return handleAt(releasePoint.x - handleWidth() / 2, releasePoint.y - handleHeight() / 2);
}

CRect EnvelopeControl::endHandleRect() const {
    return handleAt(width() - handleWidth(), height() - handleHeight());
}

// Repaints everything on each call, in a fixed order: the ground, then the lines, which blend with
// the pixels already there, then the handles over the line ends. Without a surface nothing is
// drawn.
void EnvelopeControl::draw(CDrawContext* context) {
    if (offscreen == nullptr || context == nullptr) {
        return;
    }
    const CRect whole(0, 0, width(), height());
    offscreen->setFillColor(backColor);
    // The toolkit's fill leaves a rectangle's left column and top row alone, so
    // the rectangle starts one pixel out to cover the whole surface.
    offscreen->fillRect(CRect(whole.left - 1, whole.top - 1, whole.right, whole.bottom));
    if (background != nullptr) {
        background->draw(offscreen, whole, backgroundOffset);
    }

    // This colour is for the plain handles' fillRect; the lines receive theirs as an argument.
    offscreen->setFillColor(lineColor);
    drawSmoothLine(offscreen, startPoint.x, startPoint.y, attackPoint.x, attackPoint.y, lineColor);
    drawSmoothLine(offscreen, attackPoint.x, attackPoint.y, decayPoint.x, decayPoint.y, lineColor);
    drawSmoothLine(offscreen, endPoint.x, endPoint.y, releasePoint.x, releasePoint.y, lineColor);
    drawSmoothLine(offscreen, releasePoint.x, releasePoint.y, decayPoint.x, decayPoint.y,
                   lineColor);

    drawHandle(startHandleRect());
    drawHandle(attackHandleRect());
    drawHandle(decayHandleRect());
    drawHandle(releaseHandleRect());
    drawHandle(endHandleRect());

    offscreen->copyFrom(context, size, CPoint(0, 0));
}

void EnvelopeControl::drawHandle(const CRect& rect) {
    if (handleBitmap != nullptr) {
        handleBitmap->draw(offscreen, rect);
    } else {
        offscreen->fillRect(rect);
    }
}

// Walks the longer axis one pixel at a time, so the line has no gaps, and keeps the other
// coordinate in sub-pixel units. Each step paints a full middle pixel and shares one more pixel's
// worth of colour between its two neighbours. The pixel at the far end is left out.
void EnvelopeControl::drawSmoothLine(CDrawContext* surface, int x1, int y1, int x2, int y2,
                                     const CColor& color) {
    // Equal ends would also make the second branch divide by zero; once they differ, the longer
    // axis has a length of at least 1.
    if (surface == nullptr || (x1 == x2 && y1 == y2)) {
        return;
    }
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    if (std::abs(dx) > std::abs(dy)) {
        // Stepped along x, from the end with the smaller x.
        const int beginX = dx > 0 ? x1 : x2;
        const int beginY = dx > 0 ? y1 : y2;
        const int stopX = dx > 0 ? x2 : x1;
        // Swapping the ends changes the sign of both differences, so the quotient holds for either
        // direction. The limit in scaledOffset keeps the product well inside int. For dx 10 and dy
        // -5 the slope is -128, half a pixel up per column.
        const int slope = dy * kSubPixelOne / dx;
        int position = beginY * kSubPixelOne;
        for (int x = beginX; x < stopX; ++x) {
            // The shift rounds down and the mask gives the remainder from there, also above the
            // top edge: -1 is row -1 with fraction 255. Starting at row 20 with slope -128, the
            // second column has position 4992: row 19 in full, row 20 at alpha 128 and row 18 at
            // 127.
            const int y = position >> kSubPixelBits;
            const int fraction = position & kSubPixelMask;
            blendPixel(surface, CPoint(x, y), color, kFullAlpha);
            blendPixel(surface, CPoint(x, y + 1), color, fraction);
            blendPixel(surface, CPoint(x, y - 1), color, kFullAlpha - fraction);
            position += slope;
        }
    } else {
        // Stepped along y, from the end with the smaller y.
        const int beginX = dy > 0 ? x1 : x2;
        const int beginY = dy > 0 ? y1 : y2;
        const int stopY = dy > 0 ? y2 : y1;
        const int slope = dx * kSubPixelOne / dy;
        int position = beginX * kSubPixelOne;
        for (int y = beginY; y < stopY; ++y) {
            const int x = position >> kSubPixelBits;
            const int fraction = position & kSubPixelMask;
            blendPixel(surface, CPoint(x, y), color, kFullAlpha);
            blendPixel(surface, CPoint(x + 1, y), color, fraction);
            blendPixel(surface, CPoint(x - 1, y), color, kFullAlpha - fraction);
            position += slope;
        }
    }
}

// Reads the pixel back from the surface, so lines that overlap build on each other. The fourth
// colour component stays that of the old pixel.
void EnvelopeControl::blendPixel(CDrawContext* surface, const CPoint& p, const CColor& color,
                                 int alpha) {
    const CColor old = surface->getPoint(p);
    const float weight = static_cast<float>(alpha) * kAlphaScale;
    CColor blended = old;
    blended.red = blendChannel(old.red, color.red, weight);
    blended.green = blendChannel(old.green, color.green, weight);
    blended.blue = blendChannel(old.blue, color.blue, weight);
    surface->drawPoint(p, blended);
}

// Expects where in the same coordinates as size. The start and end handles are not tested, so they
// cannot be dragged.
EnvelopeControl::Handle EnvelopeControl::handleAtPoint(const CPoint& where) const {
    // Later handles lie on top: release over decay over attack.
    Handle hit = Handle::kNone;
    const int left = size.left;
    const int top = size.top;
    if (CRect(attackHandleRect()).offset(left, top).pointInside(where)) {
        hit = Handle::kAttack;
    }
    if (CRect(decayHandleRect()).offset(left, top).pointInside(where)) {
        hit = Handle::kDecay;
    }
    if (CRect(releaseHandleRect()).offset(left, top).pointInside(where)) {
        hit = Handle::kRelease;
    }
    return hit;
}

CPoint EnvelopeControl::handlePoint(Handle handle) const {
    switch (handle) {
        case Handle::kAttack: return attackPoint;
        case Handle::kDecay: return decayPoint;
        case Handle::kRelease: return releasePoint;
        case Handle::kNone: break;
    }
    return CPoint();
}

long EnvelopeControl::tagOf(Handle handle) const {
    switch (handle) {
        case Handle::kAttack: return attackTag;
        case Handle::kDecay: return decayTag;
        case Handle::kRelease: return releaseTag;
        case Handle::kNone: break;
    }
    return tag;
}

// The inverse of the sustain case in updatePoint: in a control 69 high with handles 5 high, y 35
// gives (69 - 2 - 35) / 64 = 0.5. The control must be taller than its handles, or the divisor is
// not positive.
float EnvelopeControl::sustainAtLevel(int y) const {
    return clampToRange(static_cast<float>(height() - handleHeight() / 2 - y) /
                        static_cast<float>(height() - handleHeight()));
}

// Takes a point relative to the control and inverts updatePoint's formulas. The values are clamped
// and the points recomputed from them, so a handle stops at its limit while the mouse goes on.
// Dragging decay or release changes sustain too, though the tag names only the handle's own stage:
// a listener has to read sustain as well.
void EnvelopeControl::dragHandleTo(Handle handle, const CPoint& p) {
    const float q = static_cast<float>(stageRange());
    switch (handle) {
        case Handle::kAttack:
            attack = clampToRange(static_cast<float>(p.x - handleWidth() / 2) / q);
            updatePoint(kAttackPart);
            break;
        case Handle::kDecay:
            // Left of the attack point this clamps to 0, so the decay handle cannot pass the
            // attack handle.
            decay = clampToRange(static_cast<float>(p.x - attackPoint.x) / q);
            sustain = sustainAtLevel(p.y);
            updatePoint(kDecayPart);
            updatePoint(kSustainPart);
            break;
        case Handle::kRelease:
            release = clampToRange(static_cast<float>(width() - handleWidth() / 2 - p.x) / q);
            sustain = sustainAtLevel(p.y);
            updatePoint(kReleasePart);
            updatePoint(kSustainPart);
            break;
        case Handle::kNone:
            break;
    }
}

void EnvelopeControl::mouse(CDrawContext* context, CPoint& where, long buttons) {
    if (!mouseEnabled) {
        return;
    }
    buttons = pressButtons(context, buttons);
    if (listenerTookModifierClick(context, buttons) || (buttons & kLButton) == 0) {
        return;
    }
    const Handle dragged = handleAtPoint(where);
    if (dragged == Handle::kNone) {
        return;
    }
    setTag(tagOf(dragged));

    const CPoint corner = size.topLeft();
    const CPoint grab = where - (handlePoint(dragged) + corner);
    // The decay and release handles move the sustain level too: each value the
    // drag changes is an edit of its own for the host.
    const bool movesSustain = dragged != Handle::kAttack;
    CFrame* owner = getFrame();
    // The frame outlives a close by the host until the loop has ended the edit.
    CFrame::TrackingScope tracking(owner);
    if (owner != nullptr) {
        owner->beginEdit(tag);
        if (movesSustain) {
            owner->beginEdit(sustainTag);
        }
        owner->setEditView(this);
    }
    // Every pass tells the listener, moved or not; the first uses the press.
    // The listener and the idle step reach the host, which may close the
    // editor: the loop then stops.
    CPoint draggedTo = where;
    while (context != nullptr && !isFrameClosed() &&
           (context->getMouseButtons() & kLButton) != 0) {
        dragTo(context, dragged, where - corner - grab);
        draggedTo = where;
        if (isFrameClosed()) {
            break;
        }
        where = context->getMouseLocation();
        if (owner != nullptr) {
            owner->doIdleStuff();
        }
    }
    // Where the button was let go, which a quick drag may reach after the
    // loop's last look (or before its first): the handle ends there.
    if (context != nullptr && !isFrameClosed()) {
        where = context->getMouseLocation();
        if (where != draggedTo) {
            dragTo(context, dragged, where - corner - grab);
        }
    }
    if (owner != nullptr) {
        if (movesSustain) {
            owner->endEdit(sustainTag);
        }
        owner->endEdit(tag);
    }
}

void EnvelopeControl::dragTo(CDrawContext* context, Handle handle, const CPoint& p) {
    dragHandleTo(handle, p);
    setDirty(true);
    if (listener != nullptr) {
        listener->valueChanged(context, this);
    }
}
