// EnvelopeControl: an ADSR envelope drawn as a smooth polyline over a panel of
// the editor background, with a handle on each corner. Three handles can be
// dragged: attack (horizontally), decay and release (horizontally for their
// time, vertically for the shared sustain level).
//
// The control holds four values (normally 0 to 1) and four tags. While a handle
// is dragged the control takes that handle's tag as its own and tells its
// listener once per pass of the drag loop; the listener reads the values back
// through the getters. A drag is one edit (beginEdit / endEdit through the
// frame) of each value it can change: the dragged handle's tag, and for the
// decay and release handles the sustain's tag as well; where the button is
// let go, if the loop had not seen it yet, is the drag's last step. The
// control knows nothing of parameters.
//
// The setters too run on the main thread only: the editor hands parameter
// changes from other threads over to its idle before calling them.
#pragma once

#include "bitmap.h"
#include "control.h"
#include "draw_context.h"

class EnvelopeControl : public CControl {
public:
    // Side of a plain handle (no handle bitmap), in pixels.
    static constexpr int kPlainHandleSize = 10;
    // The start and end points lie this far in from the bottom corners.
    static constexpr int kCornerInset = 5;

    // Part numbers of updatePoint.
    enum Part : int { kAttackPart = 0, kDecayPart = 1, kSustainPart = 2, kReleasePart = 3 };

    // [main-thread] attackTag is also the control's tag until a handle is dragged. handleBitmap
    // (may be null: plain squares in lineColor) and background (may be null) are
    // each held with one reference.
    EnvelopeControl(const CRect& size, CControlListener* listener, long attackTag, long decayTag,
                    long sustainTag, long releaseTag, CColor backColor, CColor lineColor,
                    CBitmap* handleBitmap, CBitmap* background);
    ~EnvelopeControl() override;

    // [main-thread] Renders the whole control into its surface, then copies it to context
    // onto the control's rectangle. Without a surface (not attached, or it
    // could not be made) it draws nothing, and the frame's drawing under it stays.
    void draw(CDrawContext* context) override;
    // [main-thread] A left press on the attack, decay or release handle starts a modal drag
    // that lasts until the left button is let go.
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
    // [main-thread] The frame takes the control out: the surface goes.
    bool removed(CView* parent) override;
    // [main-thread] The frame adds the control: a new surface, W x H, cleared to backColor.
    bool attached(CView* parent) override;

    // [main-thread] Store the value unchanged (no clamping), move its points, redraw at idle.
    virtual void setAttack(float value);
    virtual void setDecay(float value);
    virtual void setSustain(float value);
    virtual void setRelease(float value);
    virtual float getAttack() const { return attack; }
    virtual float getDecay() const { return decay; }
    virtual float getSustain() const { return sustain; }
    virtual float getRelease() const { return release; }
    // [main-thread] The point of the background bitmap under the control's top-left corner.
    virtual void setBackgroundOffset(CPoint offset) { backgroundOffset = offset; }
    // [main-thread] Recomputes the points of one part from the values (other parts: nothing).
    // The attack part also moves the decay point, which keeps its length.
    virtual void updatePoint(int part);

    long getAttackTag() const { return attackTag; }
    long getDecayTag() const { return decayTag; }
    long getSustainTag() const { return sustainTag; }
    long getReleaseTag() const { return releaseTag; }
    CColor getBackColor() const { return backColor; }
    CColor getLineColor() const { return lineColor; }
    CBitmap* getHandleBitmap() const { return handleBitmap; }
    CPoint getBackgroundOffset() const { return backgroundOffset; }
    const COffscreenContext* getSurface() const { return offscreen; }

    // [main-thread] The corners of the polyline, relative to the control's top-left corner.
    CPoint getStartPoint() const { return startPoint; }
    CPoint getAttackPoint() const { return attackPoint; }
    CPoint getDecayPoint() const { return decayPoint; }
    CPoint getReleasePoint() const { return releasePoint; }
    CPoint getEndPoint() const { return endPoint; }

    // [main-thread] Where each handle is drawn, relative to the control (right = left + hw,
    // bottom = top + hh). The press test uses the same rectangles.
    CRect startHandleRect() const;
    CRect attackHandleRect() const;
    CRect decayHandleRect() const;
    CRect releaseHandleRect() const;
    CRect endHandleRect() const;

    // [main-thread] A band two pixels wide from (x1, y1) towards (x2, y2), anti-aliased across
    // its width with 8 bits of sub-pixel position. Stepped along the longer axis
    // (along y when both are equal) from the end with the smaller coordinate; the
    // far end's column (or row) is not painted. Nothing for a single point.
    static void drawSmoothLine(CDrawContext* surface, int x1, int y1, int x2, int y2,
                               const CColor& color);
    // [main-thread] Lays color over one pixel with alpha 0 (nothing) to 255 (the colour itself):
    // new = old + trunc((color - old) x (alpha x 1/255)), in single precision.
    static void blendPixel(CDrawContext* surface, const CPoint& p, const CColor& color,
                           int alpha);

private:
    enum class Handle { kNone, kAttack, kDecay, kRelease };

    int width() const { return size.width(); }
    int height() const { return size.height(); }
    int handleWidth() const { return handleRect.width(); }
    int handleHeight() const { return handleRect.height(); }
    // Horizontal range of each of attack, decay and release, in pixels.
    int stageRange() const { return (width() - handleWidth()) / 4; }
    // The handle rectangle with its top-left corner at (left, top).
    CRect handleAt(int left, int top) const;
    void drawHandle(const CRect& rect);

    Handle handleAtPoint(const CPoint& where) const;
    CPoint handlePoint(Handle handle) const;
    long tagOf(Handle handle) const;
    // Sets the dragged handle's values from its new point (control coordinates).
    void dragHandleTo(Handle handle, const CPoint& p);
    // One step of a drag: the handle to p, redrawn, the listener told.
    void dragTo(CDrawContext* context, Handle handle, const CPoint& p);
    float sustainAtLevel(int y) const;

    long attackTag;
    long decayTag;
    long sustainTag;
    long releaseTag;
    float attack = 1.0f;
    float decay = 1.0f;
    float sustain = 0.5f;
    float release = 1.0f;
    CPoint startPoint;
    CPoint attackPoint;
    CPoint decayPoint;
    CPoint releasePoint;
    CPoint endPoint;
    COffscreenContext* offscreen = nullptr;
    CBitmap* handleBitmap;
    CColor backColor;
    CColor lineColor;
    CRect handleRect;
    CPoint backgroundOffset;
};
