// The host window on Windows: a top-level window with a title bar and a close
// box, whose client area is the editor's parent; read back with BitBlt.
#include <windows.h>

#include "host_window.h"

namespace tbhost {

namespace {

constexpr const char* kClassName = "TonebirdHostWindow";
// There is no sizing border, so the user cannot drag the window to a size the editor did not ask
// for. WS_CLIPCHILDREN keeps the parent's black background from being painted over the editor.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// width and height are those of the client area, never of the outer frame. window is null before
// create succeeds and again after WM_DESTROY, so the methods test it before using it.
class Win32HostWindow : public HostWindow {
public:
    Win32HostWindow(int w, int h) : width(w), height(h) {}
    ~Win32HostWindow() override {
        if (window != nullptr) {
            // DestroyWindow sends messages to windowProc while it runs. Clearing the pointer first
            // makes them go to DefWindowProcA instead of to an object being destroyed.
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
    }

    bool create(const std::string& title) {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = kClassName;
        // The class stays registered for the process, so a second window finds it there already;
        // that error is no failure.
        if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            return false;
        }
        RECT outer = outerRect();
        // The last argument, this, comes back to windowProc in WM_NCCREATE, which is how the
        // window finds its object.
        window = CreateWindowExA(0, kClassName, title.c_str(), kStyle, CW_USEDEFAULT,
                                 CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), this);
        if (window == nullptr) {
            return false;
        }
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        return true;
    }

    void* parentHandle() const override { return window; }
    // Windows editors take only the window.
    std::intptr_t displayHandle() const override { return 0; }

    void resize(int w, int h) override {
        // An unchanged size returns early, so an editor repeating its request causes no further
        // window messages.
        if (w <= 0 || h <= 0 || (w == width && h == height) || window == nullptr) {
            return;
        }
        // The new size must be stored before outerRect, which computes from these fields.
        width = w;
        height = h;
        RECT outer = outerRect();
        // SWP_NOMOVE makes the call ignore the position 0, 0, so the window stays where the user
        // put it.
        SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The thread's whole queue, as a host's message loop serves it: the
    // editor's own window gets its messages from here too.
    bool serveEvents() override {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            // PeekMessageA removes WM_QUIT from the queue, so the flag has to remember it; later
            // calls then answer false as well.
            if (message.message == WM_QUIT) {
                closeRequested = true;
                break;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        return window != nullptr && !closeRequested;
    }

    void waitForEvents(int milliseconds) override {
        // With no handles to wait for, this is a sleep that new input or a message for the thread
        // cuts short. serveEvents should have emptied the queue before: messages it had already
        // seen there would not end the wait.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(milliseconds),
                                  QS_ALLINPUT);
    }

    bool showsChildWindow() override {
        if (window == nullptr || !IsWindowVisible(window)) {
            return false;
        }
        // Walks the direct children only; a hidden one is passed over in case a later sibling is
        // visible.
        for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if (IsWindowVisible(child)) {
                return true;
            }
        }
        return false;
    }

    // Copies the client area into a 32-bit bitmap whose memory can be read directly, then repacks
    // it as three bytes a pixel. image is changed only when the copy succeeded, and the GDI
    // objects are released on either outcome.
    bool capture(RgbImage& image, std::string* error) override {
        if (window == nullptr) {
            *error = "the window is gone";
            return false;
        }
        // The client area as the screen shows it, child windows included.
        HDC windowDc = GetDC(window);
        HDC memoryDc = CreateCompatibleDC(windowDc);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top row first
        info.bmiHeader.biPlanes = 1;
        // At four bytes a pixel the rows need no padding, so the loop below can run straight
        // through the bitmap. A 24-bit row 5 pixels wide would take 15 bytes padded to 16.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bool copied = false;
        if (memoryDc != nullptr && bitmap != nullptr) {
            HGDIOBJ previous = SelectObject(memoryDc, bitmap);
            copied = BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY) != 0;
            // GDI may batch its drawing; the flush completes the copy before bits is read
            // directly.
            GdiFlush();
            // A bitmap still selected into a device context cannot be deleted, so the previous one
            // is put back first.
            SelectObject(memoryDc, previous);
        }
        if (copied) {
            image.width = width;
            image.height = height;
            image.pixels.resize(static_cast<size_t>(width) * height * 3);
            // bits points into memory owned by the bitmap, so the pixels must be read before
            // DeleteObject below.
            const auto* from = static_cast<const std::uint8_t*>(bits);  // blue, green, red, unused
            std::uint8_t* out = image.pixels.data();
            // Each step reads four bytes and writes three in reverse order: 10, 20, 30, 0 becomes
            // 30, 20, 10.
            for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i, from += 4) {
                *out++ = from[2];
                *out++ = from[1];
                *out++ = from[0];
            }
        }
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
        if (memoryDc != nullptr) {
            DeleteDC(memoryDc);
        }
        ReleaseDC(window, windowDc);
        if (!copied) {
            *error = "cannot read the window's pixels back";
        }
        return copied;
    }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        // Stores the object's pointer with the window, then goes on to DefWindowProcA, whose
        // result lets creation continue. Messages that arrive before this one find no pointer and
        // get the default handling.
        if (message == WM_NCCREATE) {
            auto* creating = static_cast<Win32HostWindow*>(
                reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creating));
        }
        auto* self = reinterpret_cast<Win32HostWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self != nullptr) {
            switch (message) {
                case WM_CLOSE:
                    // The editor is closed first; the window goes with the host.
                    self->closeRequested = true;
                    return 0;
                case WM_DESTROY:
                    // The handle is dead from here on; null keeps the destructor from destroying
                    // the window a second time.
                    self->window = nullptr;
                    return 0;
                default:
                    break;
            }
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }

    // The outer size that gives a client area of width x height.
    RECT outerRect() const {
        // The adjusted rectangle usually starts at negative coordinates, so callers must subtract
        // its edges. If the frame adds 3 pixels on each side of a client width of 400, left is -3
        // and right 403, giving 406.
        RECT rect{0, 0, width, height};
        AdjustWindowRectEx(&rect, kStyle, FALSE, 0);
        return rect;
    }

    int width;
    int height;
    HWND window = nullptr;
    // Once set it is never cleared, so serveEvents keeps answering false.
    bool closeRequested = false;
};

}  // namespace

std::unique_ptr<HostWindow> HostWindow::open(int width, int height, const std::string& title,
                                             std::string* error) {
    auto window = std::make_unique<Win32HostWindow>(width, height);
    // On failure the object is destroyed on return; its destructor skips the null window.
    if (!window->create(title)) {
        *error = "cannot create a window (is a desktop there?)";
        return nullptr;
    }
    return window;
}

}  // namespace tbhost
