#include "win32_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "module_state.h"
#include "mouse_state.h"

namespace {

// The class is registered with the first window and unregistered with the
// last: a class a DLL leaves registered outlives the DLL's code.
int liveWindows = 0;
char className[64] = "";

HINSTANCE moduleInstance() { return static_cast<HINSTANCE>(moduleHandle); }

bool registerClass(WNDPROC procedure) {
    if (liveWindows++ > 0) {
        return true;
    }
    // Another library built with this toolkit may be loaded in the same host:
    // the module handle makes the name this library's own.
    std::snprintf(className, sizeof(className), "TonebirdToolkitWindow%p",
                  static_cast<void*>(moduleInstance()));
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = moduleInstance();
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.lpszClassName = className;
    if (RegisterClassExA(&windowClass) == 0) {
        --liveWindows;
        return false;
    }
    return true;
}

void unregisterClass() {
    if (--liveWindows == 0) {
        UnregisterClassA(className, moduleInstance());
    }
}

bool keyDown(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }
bool keyWasDown(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

// The modifier keys as they were when the current message was sent.
long messageModifiers(WPARAM wParam) {
    long buttons = 0;
    if (wParam & MK_SHIFT) buttons |= kShift;
    if (wParam & MK_CONTROL) buttons |= kControl;
    if (keyWasDown(VK_MENU)) buttons |= kAlt;
    if (keyWasDown(VK_LWIN) || keyWasDown(VK_RWIN)) buttons |= kApple;
    return buttons;
}

CPoint messagePoint(LPARAM lParam) {
    // Signed: a captured pointer left or above the window gives negative values.
    return CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
}

}  // namespace

std::unique_ptr<PlatformWindow> createNativePlatformWindow(void* parentWindow, int width,
                                                           int height) {
    return Win32Window::open(static_cast<HWND>(parentWindow), width, height);
}

std::unique_ptr<Win32Window> Win32Window::open(HWND parent, int width, int height) {
    if (width <= 0 || height <= 0 || (parent != nullptr && !IsWindow(parent))) {
        return nullptr;
    }
    if (!registerClass(windowProc)) {
        return nullptr;
    }
    std::unique_ptr<Win32Window> result(new Win32Window(width, height));
    const DWORD style = (parent != nullptr ? WS_CHILD : WS_POPUP) | WS_CLIPSIBLINGS;
    // The window procedure keeps the object's address from the first message.
    HWND made = CreateWindowExA(0, className, "", style, 0, 0, width, height, parent, nullptr,
                                moduleInstance(), result.get());
    if (made == nullptr) {
        unregisterClass();
        return nullptr;
    }
    ShowWindow(made, SW_SHOWNA);
    return result;
}

Win32Window::Win32Window(int w, int h)
    : width(w), height(h), shown(static_cast<size_t>(w) * h, 0) {
    BITMAPINFOHEADER& header = bitmapInfo.bmiHeader;
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biPlanes = 1;
    // 32 bits in memory order blue, green, red, unused: a Pixel (0xAARRGGBB)
    // on a little-endian machine, its alpha ignored.
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
}

Win32Window::~Win32Window() {
    if (window != nullptr) {
        HWND closing = window;
        SetWindowLongPtrA(closing, GWLP_USERDATA, 0);
        window = nullptr;
        DestroyWindow(closing);
    }
    unregisterClass();
}

LRESULT CALLBACK Win32Window::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* creating = static_cast<Win32Window*>(
            reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        creating->window = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creating));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // every pixel is painted; no flash of the class brush
        case WM_LBUTTONDOWN:
            leftReleased = false;
            pushButton(PlatformEvent::kPress, kLButton, wParam, lParam);
            return 0;
        case WM_MBUTTONDOWN:
            pushButton(PlatformEvent::kPress, kMButton, wParam, lParam);
            return 0;
        case WM_RBUTTONDOWN:
            pushButton(PlatformEvent::kPress, kRButton, wParam, lParam);
            return 0;
        case WM_LBUTTONUP:
            if (!leftReleased) {
                leftReleased = true;
                leftReleasePoint = messagePoint(lParam);
            }
            pushButton(PlatformEvent::kRelease, kLButton, wParam, lParam);
            return 0;
        case WM_MBUTTONUP:
            pushButton(PlatformEvent::kRelease, kMButton, wParam, lParam);
            return 0;
        case WM_RBUTTONUP:
            pushButton(PlatformEvent::kRelease, kRButton, wParam, lParam);
            return 0;
        case WM_MOUSEWHEEL: {
            // High-resolution wheels send parts of a notch; whole notches go on.
            wheelRemainder += GET_WHEEL_DELTA_WPARAM(wParam);
            const int notches = wheelRemainder / WHEEL_DELTA;
            wheelRemainder -= notches * WHEEL_DELTA;
            if (notches != 0) {
                POINT screen{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                ScreenToClient(window, &screen);
                PlatformEvent event;
                event.type = PlatformEvent::kWheel;
                event.where = CPoint(screen.x, screen.y);
                event.wheelNotches = notches;
                event.buttons = messageModifiers(GET_KEYSTATE_WPARAM(wParam));
                events.push_back(event);
            }
            return 0;
        }
        case WM_DESTROY:
            // The host destroyed its window, and ours with it (or the
            // destructor did): nothing more may be sent to it.
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            window = nullptr;
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

void Win32Window::pushButton(PlatformEvent::Type type, long button, WPARAM wParam,
                             LPARAM lParam) {
    PlatformEvent event;
    event.type = type;
    event.where = messagePoint(lParam);
    event.buttons = button | messageModifiers(wParam);
    events.push_back(event);
    if (type == PlatformEvent::kPress) {
        // The release comes here even off the window, and so does the wheel.
        SetCapture(window);
        SetFocus(window);
    } else if ((wParam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) == 0) {
        ReleaseCapture();
    }
}

void Win32Window::paint() {
    PAINTSTRUCT paintInfo;
    HDC dc = BeginPaint(window, &paintInfo);
    const RECT& r = paintInfo.rcPaint;
    const CRect area = CRect(r.left, r.top, r.right, r.bottom).intersection({0, 0, width, height});
    if (dc != nullptr && !area.isEmpty()) {
        blit(dc, area);
    }
    EndPaint(window, &paintInfo);
    if (!area.isEmpty()) {
        // The frame paints the area again at the next idle, in case what was
        // last shown there is out of date.
        PlatformEvent event;
        event.type = PlatformEvent::kExpose;
        event.area = area;
        events.push_back(event);
    }
}

void Win32Window::blit(HDC dc, const CRect& area) {
    // The rows of the area, as a top-down bitmap of their own, so that the
    // source rectangle starts at its first row whatever the bitmap's origin.
    BITMAPINFO info = bitmapInfo;
    info.bmiHeader.biHeight = -area.height();
    const Pixel* firstRow = shown.data() + static_cast<size_t>(area.top) * width;
    SetDIBitsToDevice(dc, area.left, area.top, static_cast<DWORD>(area.width()),
                      static_cast<DWORD>(area.height()), area.left, 0, 0,
                      static_cast<UINT>(area.height()), firstRow, &info, DIB_RGB_COLORS);
}

void Win32Window::show(const Pixel* pixels, int stride, const CRect& area) {
    const CRect inside = area.intersection({0, 0, width, height});
    if (inside.isEmpty() || window == nullptr) {
        return;
    }
    for (int y = inside.top; y < inside.bottom; ++y) {
        const Pixel* from = pixels + static_cast<size_t>(y) * stride + inside.left;
        std::copy(from, from + inside.width(), shown.begin() + static_cast<size_t>(y) * width +
                                                   inside.left);
    }
    HDC dc = GetDC(window);
    if (dc != nullptr) {
        blit(dc, inside);
        ReleaseDC(window, dc);
    }
}

bool Win32Window::nextEvent(PlatformEvent& event) {
    // Only this window's messages: the host's stay in the queue for its own
    // loop. Dispatching one may destroy the window; then the loop stops.
    const HWND self = window;
    MSG message;
    while (window != nullptr && PeekMessageA(&message, self, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Not ours to take: the host's loop must still see it.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (events.empty()) {
        return false;
    }
    event = events.front();
    events.pop_front();
    return true;
}

bool Win32Window::leftReleaseAt(CPoint& where) {
    if (leftReleased) {
        where = leftReleasePoint;
        return true;
    }
    // Not taken yet: the release still waits among the window's messages.
    MSG message;
    if (PeekMessageA(&message, window, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE)) {
        where = messagePoint(message.lParam);
        return true;
    }
    return false;
}

CPoint Win32Window::pointerLocation() {
    if (window == nullptr) {
        return CPoint();
    }
    // Once the left button is up, the pointer of a drag is where it was let
    // go, even if it has moved on since.
    CPoint released;
    if (!leftButtonHeld() && leftReleaseAt(released)) {
        return released;
    }
    POINT where{};
    if (!GetCursorPos(&where) || !ScreenToClient(window, &where)) {
        return CPoint();
    }
    return CPoint(where.x, where.y);
}

bool Win32Window::leftButtonHeld() {
    // The physical buttons; a left-handed mouse swaps the first two.
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    return keyDown(swapped ? VK_RBUTTON : VK_LBUTTON);
}

long Win32Window::pointerButtons() {
    if (window == nullptr) {
        return 0;  // no buttons held: a drag loop ends
    }
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    long buttons = 0;
    if (leftButtonHeld()) buttons |= kLButton;
    if (keyDown(VK_MBUTTON)) buttons |= kMButton;
    if (keyDown(swapped ? VK_LBUTTON : VK_RBUTTON)) buttons |= kRButton;
    if (keyDown(VK_SHIFT)) buttons |= kShift;
    if (keyDown(VK_CONTROL)) buttons |= kControl;
    if (keyDown(VK_MENU)) buttons |= kAlt;
    if (keyDown(VK_LWIN) || keyDown(VK_RWIN)) buttons |= kApple;
    return buttons;
}
