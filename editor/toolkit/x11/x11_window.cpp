/*
 * Opens a window on an X connection of its own, copies the frame's pixels into a client-side image
 * and sends the changed part to the server. Events are read only when nextEvent is called, and the
 * pointer is asked for on demand by queryPointer. Both sides share the left button's release
 * point, so a drag ends where the button went up whether or not that release has been taken from
 * the queue. Once a DestroyNotify sets windowGone, drawing and pointer queries stop. Creation and
 * destruction run under an ErrorTrap, because X reports most errors later than the call that
 * caused them.
 */
#include "x11_window.h"

#include <X11/Xutil.h>

#include <cstdint>

#include "mouse_state.h"

namespace {

// The X error handler is process-wide. While the binding makes or destroys its
// window it catches errors on its own connection (a host may pass a bad parent
// or destroy its window first), which would otherwise end the host; errors of
// other connections go on to the handler that was there before.
Display* trappedDisplay = nullptr;
// Cleared by each new ErrorTrap, so it tells only of errors since the current one began.
bool trappedError = false;
XErrorHandler previousHandler = nullptr;

// Xlib ignores the value an error handler returns; what counts is that the handler returns at all
// instead of ending the process.
int trapError(Display* display, XErrorEvent* error) {
    if (display == trappedDisplay) {
        trappedError = true;
        return 0;
    }
    return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

// Traps must not nest: an inner one would store trapError itself as previousHandler, and an error
// of another connection would then call it without end. Errors still on their way when the trap
// ends go to the earlier handler, so failed has to be called before that.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) {
        trappedDisplay = display;
        trappedError = false;
        previousHandler = XSetErrorHandler(trapError);
    }
    ~ErrorTrap() {
        XSetErrorHandler(previousHandler);
        trappedDisplay = nullptr;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to have handled every request so far.
    bool failed(Display* display) const {
        XSync(display, False);
        return trappedError;
    }
};

// The core X protocol has no wheel event: a notch arrives as a press and release of button 4 or 5.
constexpr unsigned kWheelUpButton = 4;
constexpr unsigned kWheelDownButton = 5;

// Mod1 and Mod4 are by convention the Alt and Super keys; the keyboard mapping of the server
// decides.
long modifiersOf(unsigned state) {
    long buttons = 0;
    if (state & ShiftMask) buttons |= kShift;
    if (state & ControlMask) buttons |= kControl;
    if (state & Mod1Mask) buttons |= kAlt;
    if (state & Mod4Mask) buttons |= kApple;
    return buttons;
}

long buttonsOf(unsigned state) {
    long buttons = modifiersOf(state);
    if (state & Button1Mask) buttons |= kLButton;
    if (state & Button2Mask) buttons |= kMButton;
    if (state & Button3Mask) buttons |= kRButton;
    return buttons;
}

// Answers 0 for buttons the toolkit has no flag for, which nextEvent takes as a sign to skip the
// event.
long buttonFlag(unsigned button) {
    switch (button) {
        case Button1:
            return kLButton;
        case Button2:
            return kMButton;
        case Button3:
            return kRButton;
        default:
            return 0;
    }
}

}  // namespace

std::unique_ptr<PlatformWindow> createNativePlatformWindow(void* parentWindow, int width,
                                                           int height) {
    // The pointer's value is itself the X window id, not an address to read from.
    return X11Window::open(
        static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(parentWindow)), width, height);
}

std::unique_ptr<X11Window> X11Window::open(unsigned long parent, int width, int height) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    // From here the object owns the connection, so when create fails its destructor frees whatever
    // had been made and closes the display.
    std::unique_ptr<X11Window> window(new X11Window(display, width, height));
    if (!window->create(parent != 0 ? parent : DefaultRootWindow(display))) {
        return nullptr;
    }
    return window;
}

X11Window::X11Window(Display* connection, int w, int h)
    : display(connection), width(w), height(h) {}

bool X11Window::create(::Window parent) {
    ErrorTrap trap(display);
    XWindowAttributes parentAttributes;
    // The attributes are read first because everything below depends on them; a bad parent id ends
    // here, before any resource is made.
    if (XGetWindowAttributes(display, parent, &parentAttributes) == 0 || trap.failed(display)) {
        return false;
    }

    // The parent's visual if it is TrueColor (no colormap of our own needed),
    // else the screen's 24-bit TrueColor visual.
    Visual* visual = parentAttributes.visual;
    int depth = parentAttributes.depth;
    if (visual->c_class != TrueColor) {
        XVisualInfo info;
        if (XMatchVisualInfo(display, DefaultScreen(display), 24, TrueColor, &info) == 0) {
            return false;
        }
        visual = info.visual;
        depth = info.depth;
        // A window whose visual differs from its parent's cannot inherit the parent's colormap;
        // the server would refuse it with a BadMatch error.
        colormap = XCreateColormap(display, parent, visual, AllocNone);
    }

    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;  // the frame paints every pixel
    // Set explicitly because the default border is copied from the parent, which fails when the
    // depths differ, even with a border width of 0.
    attributes.border_pixel = 0;
    attributes.bit_gravity = NorthWestGravity;
    // No motion events: drag loops poll the pointer instead. StructureNotify
    // tells when the host destroyed its window, and ours with it.
    attributes.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    unsigned long valueMask = CWBackPixmap | CWBorderPixel | CWBitGravity | CWEventMask;
    if (colormap != 0) {
        attributes.colormap = colormap;
        valueMask |= CWColormap;
    }
    // The id comes back before the server has handled the request, so a nonzero window is no proof
    // of success. The check at the end of create covers this and the calls after it.
    window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), 0, depth, InputOutput, visual, valueMask,
                           &attributes);
    gc = XCreateGC(display, window, 0, nullptr);

    // Created without data so that Xlib works out bytes_per_line first; the buffer is then sized
    // from it. At 32 bits per pixel a width of 101 gives 404 bytes a row, and 50 rows take 20200.
    image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                         static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) {
        return false;
    }
    imageBytes.assign(static_cast<size_t>(image->bytes_per_line) * height, 0);
    // The image only borrows this memory, so imageBytes must not be resized while the image
    // exists.
    image->data = imageBytes.data();
    format = std::make_unique<X11PixelFormat>(static_cast<std::uint32_t>(visual->red_mask),
                                              static_cast<std::uint32_t>(visual->green_mask),
                                              static_cast<std::uint32_t>(visual->blue_mask),
                                              image->byte_order == MSBFirst, depth);

    XMapWindow(display, window);
    return !trap.failed(display);
}

// Also runs on a half-made window, hence the test before each release. If the host destroyed the
// window but its DestroyNotify has not been read, XDestroyWindow causes an error that the trap
// absorbs.
X11Window::~X11Window() {
    ErrorTrap trap(display);
    if (image != nullptr) {
        // XDestroyImage frees the data it points to, which would release the vector's memory a
        // second time.
        image->data = nullptr;  // the bytes belong to imageBytes
        XDestroyImage(image);
    }
    if (gc != nullptr) {
        XFreeGC(display, gc);
    }
    if (window != 0 && !windowGone) {
        XDestroyWindow(display, window);
    }
    if (colormap != 0) {
        XFreeColormap(display, colormap);
    }
    // The answer does not matter here; the call makes late errors arrive while the trap still
    // stands.
    trap.failed(display);
    XCloseDisplay(display);
}

void X11Window::show(const Pixel* pixels, int stride, const CRect& area) {
    const CRect inside = area.intersection({0, 0, width, height});
    if (inside.isEmpty() || image == nullptr || windowGone) {
        return;
    }
    // Pixels of 4 bytes are written directly in the image's byte order; other sizes take the
    // slower XPutPixel, which knows the layout.
    const bool fourBytes = image->bits_per_pixel == 32;
    for (int y = inside.top; y < inside.bottom; ++y) {
        const Pixel* row = pixels + static_cast<size_t>(y) * stride;
        unsigned char* out = reinterpret_cast<unsigned char*>(image->data) +
                             static_cast<size_t>(y) * image->bytes_per_line;
        for (int x = inside.left; x < inside.right; ++x) {
            const std::uint32_t value = format->pixelValue(row[x]);
            if (fourBytes) {
                format->store(value, out + static_cast<size_t>(x) * 4);
            } else {
                XPutPixel(image, x, y, value);
            }
        }
    }
    // Source and destination corners are equal because the image covers the whole window.
    XPutImage(display, window, gc, image, inside.left, inside.top, inside.left, inside.top,
              static_cast<unsigned>(inside.width()), static_cast<unsigned>(inside.height()));
    // Xlib buffers requests; without the flush the picture could wait there until a later call
    // sends it.
    XFlush(display);
}

bool X11Window::nextEvent(PlatformEvent& event) {
    // XNextEvent blocks on an empty queue, so it is called only when XPending reports an event.
    while (XPending(display) > 0) {
        XEvent x;
        XNextEvent(display, &x);
        if (x.type == DestroyNotify && x.xdestroywindow.window == window) {
            // From now on nothing may be sent to the window: it no longer exists.
            windowGone = true;
            // queryPointer leaves this value alone once the window is gone, so a button held at
            // that moment would otherwise seem held forever.
            lastButtons = 0;
            continue;
        }
        if (x.xany.window != window || windowGone) {
            continue;
        }
        event = PlatformEvent();
        switch (x.type) {
            case Expose:
                event.type = PlatformEvent::kExpose;
                // X gives a position and a size, CRect wants edges: x 10 with width 20 becomes
                // left 10, right 30.
                event.area = CRect(x.xexpose.x, x.xexpose.y, x.xexpose.x + x.xexpose.width,
                                   x.xexpose.y + x.xexpose.height);
                return true;
            case ButtonPress:
            case ButtonRelease: {
                const unsigned button = x.xbutton.button;
                event.where = CPoint(x.xbutton.x, x.xbutton.y);
                if (button == kWheelUpButton || button == kWheelDownButton) {
                    if (x.type == ButtonRelease) {
                        // Inside the switch, continue goes on with the while loop and reads the
                        // next event.
                        continue;  // a wheel notch is one press and its release
                    }
                    event.type = PlatformEvent::kWheel;
                    event.wheelNotches = button == kWheelUpButton ? 1 : -1;
                    event.buttons = modifiersOf(x.xbutton.state);
                    return true;
                }
                const long flag = buttonFlag(button);
                if (flag == 0) {
                    continue;
                }
                event.type =
                    x.type == ButtonPress ? PlatformEvent::kPress : PlatformEvent::kRelease;
                // The state in an X button event is the one just before it, so the button itself
                // comes from flag. Other held buttons are not reported.
                event.buttons = flag | modifiersOf(x.xbutton.state);
                if (flag == kLButton) {
                    noteLeftButton(event.type == PlatformEvent::kPress, event.where);
                }
                return true;
            }
            default:
                continue;
        }
    }
    return false;
}

// Keeps the first release after a press; further releases do not move the point until the next
// press clears it.
void X11Window::noteLeftButton(bool pressed, const CPoint& where) {
    if (pressed) {
        leftReleased = false;
    } else if (!leftReleased) {
        leftReleased = true;
        leftReleasePoint = where;
    }
}

namespace {

// XCheckIfEvent's test, which takes no event: it only notes the first left
// button release of the window still in the queue.
struct QueuedRelease {
    ::Window window;
    // Also guards the result: once set, later releases in the queue are passed over, so the
    // earliest one counts.
    bool found;
    CPoint where;
};

// Returning False each time makes XCheckIfEvent walk the whole queue and remove nothing, so
// nextEvent still delivers the release.
Bool findLeftRelease(Display*, XEvent* event, XPointer argument) {
    auto* wanted = reinterpret_cast<QueuedRelease*>(argument);
    if (!wanted->found && event->type == ButtonRelease && event->xbutton.window == wanted->window &&
        event->xbutton.button == Button1) {
        wanted->found = true;
        wanted->where = CPoint(event->xbutton.x, event->xbutton.y);
    }
    return False;
}

}  // namespace

// Prefers a release nextEvent has already handled, then looks for one still queued. With neither
// it answers false and leaves where unchanged.
bool X11Window::leftReleaseAt(CPoint& where) {
    if (leftReleased) {
        where = leftReleasePoint;
        return true;
    }
    QueuedRelease queued{window, false, CPoint()};
    XEvent unused;
    XCheckIfEvent(display, &unused, findLeftRelease, reinterpret_cast<XPointer>(&queued));
    if (queued.found) {
        where = queued.where;
    }
    return queued.found;
}

void X11Window::queryPointer() {
    if (windowGone) {
        return;  // no buttons held: a drag loop ends
    }
    ::Window root;
    ::Window child;
    int rootX;
    int rootY;
    int x;
    int y;
    unsigned state;
    // Answers False when the pointer is on another screen; the last known position and buttons
    // then stay in use.
    if (XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &state)) {
        lastPointer = CPoint(x, y);
        lastButtons = buttonsOf(state);
        // Once the left button is up, the pointer of a drag is where it was let
        // go, even if it has moved on since: the release's own position.
        CPoint released;
        // The query waits for the server's reply, so events sent before that reply are already in
        // Xlib's queue for leftReleaseAt to find.
        if ((state & Button1Mask) == 0 && leftReleaseAt(released)) {
            lastPointer = released;
        }
    }
}

CPoint X11Window::pointerLocation() {
    queryPointer();
    return lastPointer;
}

// Each call asks the server anew, so a position and buttons read one after the other may belong to
// slightly different moments.
long X11Window::pointerButtons() {
    queryPointer();
    return lastButtons;
}
