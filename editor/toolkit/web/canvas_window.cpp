/*
 * Keeps an RGBA copy of the frame for the page to draw, and passes the page's pointer reports back
 * to the toolkit. Pixels go in through show, which widens a pending area that takeShownArea hands
 * out and clears. Presses, releases and wheel turns are queued until nextEvent takes them, while
 * the pointer position and buttons are overwritten by each report. The exported C functions reach
 * the window through openWindow and answer 0 or null, or do nothing, when it is null.
 */
#include "canvas_window.h"

#include <algorithm>

#include "canvas_bridge.h"
#include "mouse_state.h"

namespace {

CanvasWindow* openWindow = nullptr;

}  // namespace

// The page has one editor: the window it shows is the one opened last.
std::unique_ptr<PlatformWindow> createNativePlatformWindow(void*, int width, int height) {
    return std::make_unique<CanvasWindow>(width, height);
}

CanvasWindow::CanvasWindow(int w, int h)
    : width(std::max(w, 0)), height(std::max(h, 0)), bytes(static_cast<size_t>(width) * height * 4) {
    // Alpha is written only here: show stores the three colour bytes and leaves every fourth at
    // 255, so the canvas stays opaque.
    for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
    openWindow = this;
}

CanvasWindow::~CanvasWindow() {
    // A newer window may already have taken the place, and closing an older one must not clear it.
    if (openWindow == this) openWindow = nullptr;
}

CanvasWindow* CanvasWindow::current() { return openWindow; }

void CanvasWindow::show(const Pixel* pixels, int stride, const CRect& area) {
    // Clipping keeps the loops within both bytes and the rows they index; an area wholly outside
    // leaves the pending area alone.
    const CRect inside = area.intersection({0, 0, width, height});
    if (inside.width() <= 0 || inside.height() <= 0) return;
    for (int y = inside.top; y < inside.bottom; ++y) {
        const Pixel* from = pixels + static_cast<size_t>(y) * stride;
        unsigned char* to = bytes.data() + (static_cast<size_t>(y) * width) * 4;
        for (int x = inside.left; x < inside.right; ++x) {
            // The screen has no alpha: the colour bytes are shown as they are.
            to[4 * x] = pixelRed(from[x]);
            to[4 * x + 1] = pixelGreen(from[x]);
            to[4 * x + 2] = pixelBlue(from[x]);
        }
    }
    if (!anyShown) {
        shown = inside;
        anyShown = true;
    } else {
        // The pending area is one bounding box: {0, 0, 10, 10} and then {20, 5, 30, 15} give {0,
        // 0, 30, 15}. The pixels between are valid too, since bytes holds the whole window.
        shown = {std::min(shown.left, inside.left), std::min(shown.top, inside.top),
                 std::max(shown.right, inside.right), std::max(shown.bottom, inside.bottom)};
    }
}

bool CanvasWindow::takeShownArea(CRect& area) {
    if (!anyShown) return false;
    area = shown;
    // The old rectangle may stay in shown, because the next show replaces it while this is false.
    anyShown = false;
    return true;
}

bool CanvasWindow::nextEvent(PlatformEvent& event) {
    if (events.empty()) return false;
    event = events.front();
    events.pop_front();
    return true;
}

CPoint CanvasWindow::pointerLocation() {
    return (buttons & kLButton) == 0 && leftReleased ? leftReleasePoint : pointer;
}

long CanvasWindow::pointerButtons() {
    // A held button means a drag loop is polling: the page's pointer events
    // can only come in while the browser runs.
    if ((buttons & (kLButton | kMButton | kRButton)) != 0) tonebird_canvas_wait();
    return buttons;
}

void CanvasWindow::setPointer(const CPoint& where, long held) {
    pointer = where;
    buttons = held;
}

void CanvasWindow::press(const CPoint& where, long held) {
    setPointer(where, held);
    if ((held & kLButton) != 0) leftReleased = false;
    PlatformEvent event;
    event.type = PlatformEvent::kPress;
    event.where = where;
    event.buttons = held;
    events.push_back(event);
}

void CanvasWindow::release(const CPoint& where, long button) {
    // Only the released button's bit is cleared; other buttons and modifiers stay as last
    // reported.
    setPointer(where, buttons & ~button);
    // A second release without a press between them keeps the first point.
    if (button == kLButton && !leftReleased) {
        leftReleased = true;
        leftReleasePoint = where;
    }
    PlatformEvent event;
    event.type = PlatformEvent::kRelease;
    event.where = where;
    event.buttons = button;
    events.push_back(event);
}

// Leaves pointer and buttons as they were, so a wheel turn cannot disturb a drag.
void CanvasWindow::wheel(const CPoint& where, int notches, long modifiers) {
    PlatformEvent event;
    event.type = PlatformEvent::kWheel;
    event.where = where;
    event.wheelNotches = notches;
    event.buttons = modifiers;
    events.push_back(event);
}

// The page's side.

int tonebird_canvas_width() { return openWindow != nullptr ? openWindow->getWidth() : 0; }

int tonebird_canvas_height() { return openWindow != nullptr ? openWindow->getHeight() : 0; }

const unsigned char* tonebird_canvas_pixels() {
    return openWindow != nullptr ? openWindow->rgba() : nullptr;
}

int tonebird_canvas_take_shown(std::int32_t* area) {
    CRect shown;
    // On 0 the four values of area are left unwritten.
    if (openWindow == nullptr || !openWindow->takeShownArea(shown)) return 0;
    area[0] = shown.left;
    area[1] = shown.top;
    area[2] = shown.right;
    area[3] = shown.bottom;
    return 1;
}

void tonebird_canvas_pointer(int x, int y, int buttons) {
    if (openWindow != nullptr) openWindow->setPointer(CPoint(x, y), buttons);
}

void tonebird_canvas_press(int x, int y, int buttons) {
    if (openWindow != nullptr) openWindow->press(CPoint(x, y), buttons);
}

void tonebird_canvas_release(int x, int y, int button) {
    if (openWindow != nullptr) openWindow->release(CPoint(x, y), button);
}

void tonebird_canvas_wheel(int x, int y, int notches, int modifiers) {
    if (openWindow != nullptr) openWindow->wheel(CPoint(x, y), notches, modifiers);
}
