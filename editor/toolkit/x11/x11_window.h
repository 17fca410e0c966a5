// The X11 binding: a child window of the host's window on the plug-in's own
// display connection, shown with XPutImage and polled for events from idle.
//
// The connection is the binding's own, so it never shares Xlib state with the
// host; no other thread may touch it.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "platform_window.h"
#include "x11_pixel_format.h"

class X11Window : public PlatformWindow {
public:
    // [main-thread] Opens a display connection ($DISPLAY), makes a width x height child of
    // parent (the root window when parent is 0) and maps it; null if any of
    // that fails, with nothing left behind.
    static std::unique_ptr<X11Window> open(unsigned long parent, int width, int height);
    // [main-thread] Destroys the window, its image and GC, and closes the connection.
    ~X11Window() override;

    void show(const Pixel* pixels, int stride, const CRect& area) override;
    bool nextEvent(PlatformEvent& event) override;
    // The pointer now; once the left button is up, where it was let go.
    CPoint pointerLocation() override;
    long pointerButtons() override;

    ::Window windowId() const { return window; }
    // [main-thread] True once the server reported the window destroyed (the host destroyed
    // its own window first); the binding then sends it nothing more.
    bool isGone() const { return windowGone; }

private:
    X11Window(Display* display, int width, int height);
    bool create(::Window parent);
    void queryPointer();
    // Tracks the left button's last press and its first release after it.
    void noteLeftButton(bool pressed, const CPoint& where);
    // Where the left button was let go after its last press: seen already,
    // or still waiting in the queue (left there). False if neither.
    bool leftReleaseAt(CPoint& where);

    Display* display;
    int width;
    int height;
    ::Window window = 0;
    Colormap colormap = 0;  // made only when the parent's visual cannot be used
    GC gc = nullptr;
    XImage* image = nullptr;
    std::vector<char> imageBytes;
    std::unique_ptr<X11PixelFormat> format;
    CPoint lastPointer;
    long lastButtons = 0;
    bool leftReleased = false;
    CPoint leftReleasePoint;
    bool windowGone = false;
};
