/*
 * Owns the child views, the platform window and the surface they draw on, carrying events in and
 * pixels out. serveEvents drains the window's queue; dispatch turns an expose into a pending area,
 * and passes presses and wheel turns to the modal view or else the topmost enabled view under the
 * pointer. paintDirty gathers the pending areas and those of dirty views, redraws them on the
 * surface, then shows the same areas in the window. Edit, idle and knob mode calls are forwarded
 * to the editor when there is one.
 */
#include "frame.h"

#include <algorithm>

#include "bitmap.h"
#include "gui_editor.h"
#include "mouse_state.h"
#include "platform_window.h"

namespace {

constexpr Pixel kBlack = makePixel(0, 0, 0, kOpaque);

}  // namespace

CFrame::CFrame(const CRect& r, void* parentWindow, AEffGUIEditor* owner)
    : CView(r),
      editor(owner),
      window(createPlatformWindow(parentWindow, r.width(), r.height())),
      surface(this, r.width(), r.height(), kBlack) {}

CFrame::~CFrame() {
    modalView = nullptr;
    editView = nullptr;
    // Last added first, each told before it goes.
    while (!views.empty()) {
        CView* view = views.back();
        // Taken off the list before removed is called, so a view that asks the frame to remove it
        // from there is not found and cannot be deleted twice.
        views.pop_back();
        view->removed(this);
        view->frame = nullptr;
        delete view;
    }
    // The window goes after the views, so it still exists while they are told of their removal,
    // unless close has already dropped it.
    window.reset();
}

// Drops the window but keeps the views and the surface, which last until the destructor. The flag
// ends the loop in serveEvents, even when this is called from inside one of its events.
void CFrame::close() {
    closed = true;
    window.reset();
}

// Brackets a drag: beginTracking here is matched by endTracking when the scope ends, on any way
// out of the block. The destructor reads frame again, so the frame has to outlive the scope.
CFrame::TrackingScope::TrackingScope(CFrame* owner) : frame(owner) {
    if (frame != nullptr && frame->editor != nullptr) {
        frame->editor->beginTracking();
    }
}

CFrame::TrackingScope::~TrackingScope() {
    if (frame != nullptr && frame->editor != nullptr) {
        frame->editor->endTracking();
    }
}

bool CFrame::addView(CView* view) {
    // A view listed twice would be deleted twice by the destructor, so a repeat is refused. From
    // here on the frame owns the view, until removeView hands it back with withDelete false.
    if (view == nullptr || isChild(view)) {
        return false;
    }
    views.push_back(view);
    view->frame = this;
    view->attached(this);
    view->setDirty(true);
    return true;
}

bool CFrame::removeView(CView* view, bool withDelete) {
    auto found = std::find(views.begin(), views.end(), view);
    if (found == views.end()) {
        return false;
    }
    views.erase(found);
    // Both pointers are cleared before the view may be deleted, since mouse and onWheel would
    // otherwise call a dead modal view.
    if (modalView == view) {
        modalView = nullptr;
    }
    if (editView == view) {
        editView = nullptr;
    }
    // The rectangle is read while the view still exists; the next paint then fills the place it
    // leaves.
    invalidRect(view->getViewSize());
    view->removed(this);
    view->frame = nullptr;
    if (withDelete) {
        delete view;
    }
    return true;
}

bool CFrame::isChild(const CView* view) const {
    return std::find(views.begin(), views.end(), view) != views.end();
}

CView* CFrame::getView(int index) const {
    return index >= 0 && index < getNbViews() ? views[static_cast<size_t>(index)] : nullptr;
}

bool CFrame::setModalView(CView* view) {
    // Null always clears the modal view, but a second view cannot displace the current one; the
    // caller must clear it first.
    if (view != nullptr && modalView != nullptr && modalView != view) {
        return false;
    }
    modalView = view;
    return true;
}

void CFrame::beginEdit(long index) {
    if (editor != nullptr) {
        editor->beginEdit(static_cast<VstInt32>(index));
    }
}

void CFrame::endEdit(long index) {
    if (editor != nullptr) {
        editor->endEdit(static_cast<VstInt32>(index));
    }
}

void CFrame::doIdleStuff() {
    if (editor != nullptr) {
        editor->doIdleStuff();
    }
}

int CFrame::getKnobMode() const {
    return editor != nullptr ? editor->getKnobMode() : kCircularMode;
}

void CFrame::setDirty(bool state) { fullRedraw.store(state, std::memory_order_relaxed); }

// Tells of a requested full redraw only. Dirty children and pending areas are not reflected here;
// paintDirty looks at those itself.
bool CFrame::isDirty() const { return fullRedraw.load(std::memory_order_relaxed); }

void CFrame::invalidRect(const CRect& area) {
    const CRect inside = area.intersection(surface.getBounds());
    if (!inside.isEmpty()) {
        pendingAreas.push_back(inside);
    }
}

void CFrame::serveEvents() {
    // A press may end with the window closed (the host closed the editor).
    PlatformEvent event;
    while (!closed && window != nullptr && window->nextEvent(event)) {
        dispatch(event);
    }
}

void CFrame::dispatch(const PlatformEvent& event) {
    switch (event.type) {
        case PlatformEvent::kExpose:
            invalidRect(event.area);
            break;
        case PlatformEvent::kPress:
            // Presses and wheel turns that arrive during a drag are dropped, not queued. Exposes
            // are still recorded above, so uncovered parts get repainted.
            if (!trackingMouse) {
                CPoint where = event.where;
                mouse(&surface, where, event.buttons);
            }
            break;
        case PlatformEvent::kWheel:
            if (!trackingMouse) {
                onWheel(&surface, event.where, static_cast<float>(event.wheelNotches),
                        event.buttons);
            }
            break;
        case PlatformEvent::kRelease:
            break;
    }
}

void CFrame::mouse(CDrawContext* context, CPoint& where, long buttons) {
    // A modal view gets the press wherever it falls, even outside its own rectangle, so the views
    // behind it stay out of reach.
    CView* target = modalView != nullptr ? modalView : viewForMouse(where);
    if (target == nullptr || !target->getMouseEnabled()) {
        return;
    }
    // A drag loop inside the view serves events itself; no second press may
    // start another one meanwhile.
    trackingMouse = true;
    target->mouse(context, where, buttons);
    trackingMouse = false;
}

bool CFrame::onWheel(CDrawContext* context, const CPoint& where, float distance, long buttons) {
    CView* target = modalView != nullptr ? modalView : viewForMouse(where);
    if (target == nullptr || !target->getMouseEnabled()) {
        return false;
    }
    return target->onWheel(context, where, distance, buttons);
}

CView* CFrame::viewForMouse(const CPoint& where) const {
    // Walks backwards because draw paints the views in list order: the last one added lies on top
    // and must be hit first. Disabled views are passed over, so the press falls through to the
    // view beneath.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if ((*it)->getMouseEnabled() && (*it)->getViewSize().pointInside(where)) {
            return *it;
        }
    }
    return nullptr;
}

void CFrame::draw(CDrawContext* context) {
    const CRect clip = context->getClipRect();
    // Starts from opaque black because the background and the views may blend with what is there;
    // without it, repeated paints would build up on the previous picture.
    context->clearRect(clip, kBlack);
    if (background != nullptr) {
        background->draw(context, context->getBounds());
    }
    for (CView* view : views) {
        if (view->getViewSize().intersects(clip)) {
            view->draw(context);
        }
    }
}

void CFrame::paintArea(const CRect& area) {
    // The clip lets every view that touches the area draw again in order, so overlapping views
    // come out right, while pixels outside the area stay as they were.
    surface.setClipRect(area);
    draw(&surface);
    surface.resetClipRect();
}

void CFrame::paintDirty() {
    std::vector<CRect> areas;
    // Swapped out first, so an area invalidated while the views draw goes into the fresh list and
    // waits for the next paint.
    areas.swap(pendingAreas);
    // Reads and clears the flag in one step; a request arriving from another thread just after it
    // is kept for the next paint.
    const bool everything = fullRedraw.exchange(false, std::memory_order_relaxed);
    if (everything) {
        areas.assign(1, surface.getBounds());
    }
    // Each dirty view is taken as drawn before it draws, so a value set from
    // another thread meanwhile leaves it dirty for the next idle.
    for (CView* view : views) {
        if (view->isDirty()) {
            view->setDirty(false);
            // In a full redraw the views still have to be marked as drawn, but the single
            // whole-surface area already covers them.
            if (!everything) {
                areas.push_back(view->getViewSize().intersection(surface.getBounds()));
            }
        }
    }
    for (const CRect& area : areas) {
        if (!area.isEmpty()) {
            paintArea(area);
        }
    }
    // Shown after every area is painted, so the window does not get a half-finished picture where
    // areas overlap. With the window closed, the surface is still brought up to date.
    if (window != nullptr) {
        for (const CRect& area : areas) {
            if (!area.isEmpty()) {
                window->show(surface.pixels(), surface.stride(), area);
            }
        }
    }
}
