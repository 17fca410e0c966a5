// The X11 functions the binding calls, each looking up libX11's own on first
// use: the library is loaded when the editor first needs it, not with the
// plug-in, so that a host which loads the plug-in only to play it (or to scan
// it) pays nothing for the window system. Where libX11 cannot be loaded,
// XOpenDisplay answers no display, and the editor does not open.
//
// Threads: the editor's (the host's GUI thread); the lookups are made once,
// under the static initialisation's own lock.
//
// A new X11 call of the binding needs its line here: the plug-in links no
// X11 library, and loading it would fail on the missing symbol.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace {

void* x11Library() {
    static void* const library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    return library;
}

template <typename Function>
Function x11Function(const char* name) {
    void* const library = x11Library();
    return library == nullptr ? nullptr : reinterpret_cast<Function>(dlsym(library, name));
}

}  // namespace

// Calls libX11's function `name` with `args`, or answers `fallback` when the
// library is missing (no call but XOpenDisplay's comes before a display).
#define TONEBIRD_X11_FORWARD(name, fallback, args)                                   \
    static const auto real = x11Function<decltype(&name)>(#name);                    \
    return real != nullptr ? real args : fallback

extern "C" {

Display* XOpenDisplay(const char* displayName) {
    TONEBIRD_X11_FORWARD(XOpenDisplay, nullptr, (displayName));
}
int XCloseDisplay(Display* display) { TONEBIRD_X11_FORWARD(XCloseDisplay, 0, (display)); }
XErrorHandler XSetErrorHandler(XErrorHandler handler) {
    TONEBIRD_X11_FORWARD(XSetErrorHandler, nullptr, (handler));
}
Colormap XCreateColormap(Display* display, Window window, Visual* visual, int alloc) {
    TONEBIRD_X11_FORWARD(XCreateColormap, 0, (display, window, visual, alloc));
}
int XFreeColormap(Display* display, Colormap colormap) {
    TONEBIRD_X11_FORWARD(XFreeColormap, 0, (display, colormap));
}
GC XCreateGC(Display* display, Drawable drawable, unsigned long mask, XGCValues* values) {
    TONEBIRD_X11_FORWARD(XCreateGC, nullptr, (display, drawable, mask, values));
}
int XFreeGC(Display* display, GC gc) { TONEBIRD_X11_FORWARD(XFreeGC, 0, (display, gc)); }
XImage* XCreateImage(Display* display, Visual* visual, unsigned int depth, int format, int offset,
                     char* data, unsigned int width, unsigned int height, int bitmapPad,
                     int bytesPerLine) {
    TONEBIRD_X11_FORWARD(XCreateImage, nullptr,
                         (display, visual, depth, format, offset, data, width, height, bitmapPad,
                          bytesPerLine));
}
int XPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int sourceX, int sourceY,
              int x, int y, unsigned int width, unsigned int height) {
    TONEBIRD_X11_FORWARD(XPutImage, 0,
                         (display, drawable, gc, image, sourceX, sourceY, x, y, width, height));
}
Window XCreateWindow(Display* display, Window parent, int x, int y, unsigned int width,
                     unsigned int height, unsigned int borderWidth, int depth, unsigned int windowClass,
                     Visual* visual, unsigned long mask, XSetWindowAttributes* attributes) {
    TONEBIRD_X11_FORWARD(XCreateWindow, 0,
                         (display, parent, x, y, width, height, borderWidth, depth, windowClass,
                          visual, mask, attributes));
}
int XDestroyWindow(Display* display, Window window) {
    TONEBIRD_X11_FORWARD(XDestroyWindow, 0, (display, window));
}
int XMapWindow(Display* display, Window window) {
    TONEBIRD_X11_FORWARD(XMapWindow, 0, (display, window));
}
int XGetWindowAttributes(Display* display, Window window, XWindowAttributes* attributes) {
    TONEBIRD_X11_FORWARD(XGetWindowAttributes, 0, (display, window, attributes));
}
int XMatchVisualInfo(Display* display, int screen, int depth, int visualClass, XVisualInfo* info) {
    TONEBIRD_X11_FORWARD(XMatchVisualInfo, 0, (display, screen, depth, visualClass, info));
}
int XQueryPointer(Display* display, Window window, Window* root, Window* child, int* rootX,
                  int* rootY, int* windowX, int* windowY, unsigned int* mask) {
    TONEBIRD_X11_FORWARD(XQueryPointer, 0,
                         (display, window, root, child, rootX, rootY, windowX, windowY, mask));
}
int XPending(Display* display) { TONEBIRD_X11_FORWARD(XPending, 0, (display)); }
int XCheckIfEvent(Display* display, XEvent* event, Bool (*predicate)(Display*, XEvent*, XPointer),
                  XPointer argument) {
    TONEBIRD_X11_FORWARD(XCheckIfEvent, False, (display, event, predicate, argument));
}
int XNextEvent(Display* display, XEvent* event) {
    TONEBIRD_X11_FORWARD(XNextEvent, 0, (display, event));
}
int XFlush(Display* display) { TONEBIRD_X11_FORWARD(XFlush, 0, (display)); }
int XSync(Display* display, int discard) { TONEBIRD_X11_FORWARD(XSync, 0, (display, discard)); }

}  // extern "C"
