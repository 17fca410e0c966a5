// The host window on X11: a top-level window that takes WM_DELETE_WINDOW, read
// back with XGetImage.
#include <cstdio>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>


#include "host_window.h"

namespace tbhost {

namespace {

// Errors of the host's own connection while it reads the screen back (a window
// not yet viewable answers BadMatch) are caught instead of ending the host.
bool trappedError = false;

// capture puts this in place of tolerateErrors only around its XGetImage call. It notes the
// failure and returns, and capture reads the flag once the server has answered.
int trapError(Display*, XErrorEvent*) {
    trappedError = true;
    return 0;
}

// Xlib's error handler serves every display connection of the process, the
// plug-in's own too. Once another client destroys the host window, the editor
// inside it may still draw or destroy its child before it hears of it: those
// requests fail with BadWindow or BadDrawable, which must not end the host as
// Xlib's default handler would. Other errors are reported and the host goes on.
int tolerateErrors(Display* display, XErrorEvent* event) {
    if (event->error_code == BadWindow || event->error_code == BadDrawable) {
        return 0;
    }
    // The buffer starts zeroed and Xlib is offered one byte less than it holds, so the text ends
    // in a null however long the message is.
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof(text) - 1);
    std::fprintf(stderr, "tonebird-host: warning: X error: %s (request %d)\n", text,
                 static_cast<int>(event->request_code));
    return 0;
}

// How many bits a channel mask is shifted and how wide it is.
struct Channel {
    int shift = 0;
    int bits = 0;
};

// Skips the zero bits below the mask, then counts the run of ones: 0xF800 gives shift 11 and 5
// bits, 0xFF00 gives shift 8 and 8 bits.
Channel channelOf(unsigned long mask) {
    Channel channel;
    // With no bit set the first loop below would never end. The empty channel makes channelValue
    // return 0.
    if (mask == 0) {
        return channel;
    }
    while ((mask & 1UL) == 0) {
        mask >>= 1;
        ++channel.shift;
    }
    while ((mask & 1UL) != 0) {
        mask >>= 1;
        ++channel.bits;
    }
    return channel;
}

// Stretches a channel of any width to 0 to 255, rounding to the nearest value. For a 5-bit channel
// maximum is 31, so 16 becomes (4080 + 15) / 31 = 132 and 31 becomes 255.
std::uint8_t channelValue(unsigned long pixel, const Channel& channel) {
    // A channel without bits would make maximum 0 and the division below a division by zero.
    if (channel.bits == 0) {
        return 0;
    }
    const unsigned long maximum = (1UL << channel.bits) - 1;
    const unsigned long value = (pixel >> channel.shift) & maximum;
    return static_cast<std::uint8_t>((value * 255 + maximum / 2) / maximum);
}

// Owns the display connection and the window on it; create must succeed before the other methods
// are of use. The window's state (mapped, closing, destroyed) is known only from the events
// serveEvents reads, so it must be called regularly. A window of 0 means there is none: not
// created yet, or already destroyed by someone else.
class X11HostWindow : public HostWindow {
public:
    X11HostWindow(Display* connection, int w, int h) : display(connection), width(w), height(h) {}

    // The window goes first, while the connection is still open. The connection is closed even
    // when create failed, because open hands it over before calling create.
    ~X11HostWindow() override {
        if (window != 0) {
            XDestroyWindow(display, window);
        }
        XCloseDisplay(display);
    }

    bool create(const std::string& title) {
        // The handler belongs to the whole process, not to this display, and stays set after this
        // object is gone.
        XSetErrorHandler(tolerateErrors);
        const int screen = DefaultScreen(display);
        XSetWindowAttributes attributes{};
        attributes.background_pixel = BlackPixel(display, screen);
        // StructureNotifyMask brings the MapNotify, UnmapNotify and DestroyNotify events that
        // serveEvents follows.
        attributes.event_mask = StructureNotifyMask | ExposureMask;
        window = XCreateWindow(display, RootWindow(display, screen), 0, 0,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                               CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel | CWEventMask, &attributes);
        if (window == 0) {
            return false;
        }
        XStoreName(display, window, title.c_str());
        // Window managers and tools (xdotool search --class) know it by its class.
        XClassHint classHint;
        // XClassHint takes pointers to non-const char, hence arrays instead of literals. They need
        // to live only until XSetClassHint has stored the property.
        char instanceName[] = "tonebird-host";
        char className[] = "Tonebird-host";
        classHint.res_name = instanceName;
        classHint.res_class = className;
        XSetClassHint(display, window, &classHint);
        // XStoreName sets the older WM_NAME property. _NET_WM_NAME carries the title's bytes
        // marked as UTF-8, which current window managers prefer.
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
        XChangeProperty(display, window, netName, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()),
                        static_cast<int>(title.size()));
        // With this protocol declared, the window manager sends a ClientMessage when the user
        // closes the window instead of cutting the connection.
        deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display, window, &deleteWindow, 1);
        // The size hints are set before mapping, so the window manager knows them when it first
        // places the window.
        fixSize();
        XMapWindow(display, window);
        XFlush(display);
        return true;
    }

    // The window's id is a number carried in a pointer; it must never be dereferenced.
    void* parentHandle() const override {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
    }

    std::intptr_t displayHandle() const override { return reinterpret_cast<std::intptr_t>(display); }

    void resize(int w, int h) override {
        // The X server refuses a zero size, and a negative one would turn into a huge unsigned
        // number. An unchanged size needs no request.
        if (w <= 0 || h <= 0 || (w == width && h == height)) {
            return;
        }
        width = w;
        height = h;
        // The hints change before the size does: a window manager still holding the old minimum
        // and maximum could refuse the new size.
        fixSize();
        XResizeWindow(display, window, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        XFlush(display);
    }

    bool serveEvents() override {
        // XNextEvent blocks on an empty queue, so it is called only while XPending reports events.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
                case MapNotify:
                    mapped = true;
                    break;
                case UnmapNotify:
                    mapped = false;
                    break;
                case DestroyNotify:
                    if (event.xdestroywindow.window == window) {
                        // Clearing the id keeps the destructor and showsChildWindow from naming a
                        // window that no longer exists.
                        window = 0;
                        return false;
                    }
                    break;
                case ClientMessage:
                    // The first data item of a window manager's protocol message names the
                    // protocol. The request is only noted here, the remaining events are still
                    // served, and the flag is never reset.
                    if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
                        closeRequested = true;
                    }
                    break;
                default:
                    break;
            }
        }
        return !closeRequested;
    }

    void waitForEvents(int milliseconds) override {
        // Events Xlib has already read into its own queue leave nothing on the socket, so poll
        // would sleep although they are waiting. XPending also sends buffered requests.
        if (XPending(display) > 0) {
            return;
        }
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        poll(&descriptor, 1, milliseconds);  // EINTR (a signal) ends the wait too
    }

    bool showsChildWindow() override {
        if (!mapped || window == 0) {
            return false;
        }
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        bool shown = false;
        if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && !shown; ++i) {
                XWindowAttributes attributes;
                // A child may vanish after XQueryTree listed it; the call then returns 0 and the
                // child is passed over.
                if (XGetWindowAttributes(display, children[i], &attributes) != 0) {
                    // IsViewable requires the child and all its ancestors to be mapped, not just
                    // the child.
                    shown = attributes.map_state == IsViewable;
                }
            }
            if (children != nullptr) {
                XFree(children);
            }
        }
        return shown;
    }

    bool capture(RgbImage& image, std::string* error) override {
        // Waits until earlier requests are answered, so that their errors go to the usual handler
        // and are not taken for a failed capture.
        XSync(display, False);
        trappedError = false;
        XErrorHandler previous = XSetErrorHandler(trapError);
        XImage* shot = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), AllPlanes, ZPixmap);
        // Brings in any error still on its way while trapError is in place; only then does the
        // previous handler return.
        XSync(display, False);
        XSetErrorHandler(previous);
        if (shot == nullptr || trappedError) {
            if (shot != nullptr) {
                XDestroyImage(shot);
            }
            *error = "the X server did not give the window's pixels (is it fully on the screen?)";
            return false;
        }
        const Channel red = channelOf(shot->red_mask);
        const Channel green = channelOf(shot->green_mask);
        const Channel blue = channelOf(shot->blue_mask);
        image.width = width;
        image.height = height;
        // The cast comes first so that the whole product is computed in size_t instead of int.
        image.pixels.assign(static_cast<size_t>(width) * height * 3, 0);
        std::uint8_t* out = image.pixels.data();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                *out++ = channelValue(pixel, red);
                *out++ = channelValue(pixel, green);
                *out++ = channelValue(pixel, blue);
            }
        }
        XDestroyImage(shot);
        return true;
    }

private:
    // An editor window has one size: the window manager is asked to keep it.
    void fixSize() {
        // Equal minimum and maximum sizes leave the window manager no room to resize.
        XSizeHints hints{};
        hints.flags = PMinSize | PMaxSize;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
        XSetWMNormalHints(display, window, &hints);
    }

    Display* display;
    int width;
    int height;
    ::Window window = 0;
    Atom deleteWindow = 0;
    bool mapped = false;
    bool closeRequested = false;
};

}  // namespace

std::unique_ptr<HostWindow> HostWindow::open(int width, int height, const std::string& title,
                                             std::string* error) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = XDisplayName(nullptr);
        *error = std::string("cannot open the X display") +
                 (name != nullptr && *name != '\0' ? std::string(" '") + name + "'"
                                                   : std::string(" (DISPLAY is not set)"));
        return nullptr;
    }
    // From here the object owns the connection, so the failure return below closes it through the
    // destructor.
    auto window = std::make_unique<X11HostWindow>(display, width, height);
    if (!window->create(title)) {
        *error = "cannot create a window on the X display";
        return nullptr;
    }
    return window;
}

}  // namespace tbhost
