// The few things the toolkit needs from a window system, one binding per system
// (X11 on Linux, Win32 on Windows, and an offscreen one for tests).
#pragma once

#include <cstdint>
#include <memory>

#include "color.h"
#include "geometry.h"

// Something that happened to the window, served from the editor's idle.
struct PlatformEvent {
    enum Type { kExpose, kPress, kRelease, kWheel };

    Type type = kExpose;
    // kExpose: the part of the window to paint again.
    CRect area;
    // kPress, kRelease, kWheel: pointer position in window pixels.
    CPoint where;
    // kPress: the pressed button with the modifier keys held (CButton bits);
    // kRelease: the released button; kWheel: the modifier keys.
    long buttons = 0;
    // kWheel: notches, positive away from the user (scroll up).
    int wheelNotches = 0;
};

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;

    // [main-thread] Puts part of a pixel buffer on the screen. pixels holds the whole window,
    // stride pixels per row; only area (already inside the window) is copied.
    virtual void show(const Pixel* pixels, int stride, const CRect& area) = 0;

    // [main-thread] Takes the next pending event without waiting; false when there is none.
    virtual bool nextEvent(PlatformEvent& event) = 0;

    // [main-thread] The pointer now, in window pixels (may lie outside the window); while the
    // left button is up after a press, where it was let go, so that a drag
    // loop that sees the button up takes the drag's last place from here.
    virtual CPoint pointerLocation() = 0;
    // [main-thread] The mouse buttons and modifier keys held now (CButton bits).
    virtual long pointerButtons() = 0;
};

// Makes a child window of width x height pixels inside the host's window
// (an X11 Window id on Linux, an HWND on Windows); null if that fails.
using PlatformWindowFactory = std::unique_ptr<PlatformWindow> (*)(void* parentWindow, int width,
                                                                  int height);

std::unique_ptr<PlatformWindow> createPlatformWindow(void* parentWindow, int width, int height);

// Replaces the binding chosen at build time (tests use the offscreen one);
// null goes back to the build's binding. GUI thread, while no frame is open.
void setPlatformWindowFactory(PlatformWindowFactory factory);

// The build's own binding, supplied by exactly one platform source file.
std::unique_ptr<PlatformWindow> createNativePlatformWindow(void* parentWindow, int width,
                                                           int height);
