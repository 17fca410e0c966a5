/*
 * Plays the host's part on an X server: it makes and maps a window, counts the windows inside it
 * and sends pointer input. Making the window blocks until the server reports it mapped, and the
 * events read meanwhile are dropped. The pointer has its own connection and syncs after every
 * request, so an action has reached the server before the next one is sent.
 */
#include "x11_host_window.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

namespace tbtest {

namespace {

constexpr int kMapWaitMs = 10000;
constexpr int kPollMs = 5;

// Polls instead of blocking in XNextEvent, so a server that does not answer costs about 10 s, 2000
// sleeps of 5 ms, and not a hung test. XPending also sends the buffered map request.
bool waitForMap(Display* display, Window window) {
    for (int waited = 0; waited < kMapWaitMs; waited += kPollMs) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.window == window) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return false;
}

}  // namespace

_XDisplay* openAsDefaultDisplay(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    return XOpenDisplay(display.c_str());
}

unsigned long makeHostWindow(_XDisplay* display, int width, int height) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, 0);
    // Must come before the map request, or the MapNotify that waitForMap looks for would not be
    // delivered.
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    if (!waitForMap(display, window)) {
        XDestroyWindow(display, window);
        return 0;
    }
    return window;
}

ChildWindows childWindows(_XDisplay* display, unsigned long window) {
    ChildWindows found;
    Window root = 0, above = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &above, &children, &count) != 0) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) == 0) {
                continue;
            }
            // A child that is mapped inside an unmapped ancestor is IsUnviewable: it adds to
            // mapped but not to viewable.
            found.mapped += attributes.map_state != IsUnmapped ? 1 : 0;
            found.viewable += attributes.map_state == IsViewable ? 1 : 0;
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return found;
}

XTestPointer::XTestPointer(const std::string& display)
    : connection(XOpenDisplay(display.c_str())) {}

XTestPointer::~XTestPointer() {
    if (connection != nullptr) {
        XCloseDisplay(connection);
    }
}

// Check this before sending input: the methods below use the connection without testing it for
// null.
bool XTestPointer::usable() const {
    int event = 0, error = 0, major = 0, minor = 0;
    return connection != nullptr && XTestQueryExtension(connection, &event, &error, &major, &minor);
}

void XTestPointer::moveTo(int x, int y) {
    // Screen -1 means the one the pointer is on, and CurrentTime, which is 0, means no delay.
    XTestFakeMotionEvent(connection, -1, x, y, CurrentTime);
    XSync(connection, False);
}

void XTestPointer::press() {
    XTestFakeButtonEvent(connection, Button1, True, CurrentTime);
    XSync(connection, False);
}

void XTestPointer::release() {
    XTestFakeButtonEvent(connection, Button1, False, CurrentTime);
    XSync(connection, False);
}

void XTestPointer::click(int x, int y) {
    moveTo(x, y);
    press();
    release();
}

}  // namespace tbtest
