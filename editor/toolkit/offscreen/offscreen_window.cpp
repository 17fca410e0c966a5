/*
 * Stands in for a screen: pixels handed to show land in a buffer, events wait in a queue and
 * pointer states in a script. The frame drains the queue through nextEvent in the order of the
 * pushes, while each button read moves the script on. After install, createPlatformWindow builds
 * this kind of window.
 */
#include "offscreen_window.h"

#include <algorithm>

#include "frame.h"

namespace {

std::unique_ptr<PlatformWindow> createOffscreenWindow(void* parentWindow, int width, int height) {
    return std::make_unique<OffscreenWindow>(parentWindow, width, height);
}

}  // namespace

// Negative sizes become 0, and the buffer is sized from the clamped members, which are declared
// before it and so are set first.
OffscreenWindow::OffscreenWindow(void* parentWindow, int w, int h)
    : parent(parentWindow),
      width(std::max(w, 0)),
      height(std::max(h, 0)),
      screenPixels(static_cast<size_t>(width) * height, makePixel(0, 0, 0, kOpaque)) {}

void OffscreenWindow::install() { setPlatformWindowFactory(createOffscreenWindow); }

OffscreenWindow* OffscreenWindow::of(const CFrame* frame) {
    return frame != nullptr ? dynamic_cast<OffscreenWindow*>(frame->getPlatformWindow()) : nullptr;
}

void OffscreenWindow::show(const Pixel* pixels, int stride, const CRect& area) {
    // Source and target share window coordinates, so one clip keeps both the read and the write in
    // bounds.
    const CRect inside = area.intersection({0, 0, width, height});
    for (int y = inside.top; y < inside.bottom; ++y) {
        const Pixel* from = pixels + static_cast<size_t>(y) * stride + inside.left;
        std::copy(from, from + inside.width(),
                  screenPixels.begin() + static_cast<std::ptrdiff_t>(y) * width + inside.left);
    }
    shownAreas.push_back(inside);
}

bool OffscreenWindow::nextEvent(PlatformEvent& event) {
    if (events.empty()) {
        return false;
    }
    event = events.front();
    events.pop_front();
    return true;
}

long OffscreenWindow::pointerButtons() {
    // Only a button read advances the script; pointerLocation then reports the position of that
    // same state. Scripted states A, B read as A, B, B.
    if (!script.empty()) {
        pointer = script.front();
        script.pop_front();
    }
    return pointer.buttons;
}

void OffscreenWindow::setPointer(const CPoint& where, long buttons) {
    pointer.where = where;
    pointer.buttons = buttons;
}

void OffscreenWindow::scriptPointer(const std::vector<PointerState>& states) {
    // Replaces states not yet played; the pointer itself changes at the next button read.
    script.assign(states.begin(), states.end());
}

void OffscreenWindow::pushEvent(const PlatformEvent& event) { events.push_back(event); }

void OffscreenWindow::pushPress(const CPoint& where, long buttons) {
    PlatformEvent event;
    event.type = PlatformEvent::kPress;
    event.where = where;
    event.buttons = buttons;
    events.push_back(event);
}

void OffscreenWindow::pushWheel(const CPoint& where, int notches, long modifiers) {
    PlatformEvent event;
    event.type = PlatformEvent::kWheel;
    event.where = where;
    event.wheelNotches = notches;
    event.buttons = modifiers;
    events.push_back(event);
}

void OffscreenWindow::pushExpose(const CRect& area) {
    PlatformEvent event;
    event.type = PlatformEvent::kExpose;
    event.area = area;
    events.push_back(event);
}

Pixel OffscreenWindow::screenPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return 0;
    }
    return screenPixels[static_cast<size_t>(y) * width + x];
}

std::vector<CRect> OffscreenWindow::takeShownAreas() {
    std::vector<CRect> taken;
    // The swap empties the member, so the next call reports later areas only.
    taken.swap(shownAreas);
    return taken;
}
