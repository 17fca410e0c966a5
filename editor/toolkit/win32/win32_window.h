// The Win32 binding: a child window of the host's window (an HWND), of a
// window class registered with the module's instance handle, shown with a DIB
// blit of the frame's 32-bit pixels and polled for its messages from idle.
//
// The thread that made the parent window serves it: a window's messages reach
// the thread that made it.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <vector>

#include "platform_window.h"

class Win32Window : public PlatformWindow {
public:
    // [main-thread] Makes a width x height child of parent (a top-level window when parent
    // is null) and shows it; null if that fails, with nothing left behind.
    static std::unique_ptr<Win32Window> open(HWND parent, int width, int height);
    // [main-thread] Destroys the window (unless the host destroyed it first) and, with the
    // last window, unregisters the class, so that the library can be unloaded.
    ~Win32Window() override;

    void show(const Pixel* pixels, int stride, const CRect& area) override;
    bool nextEvent(PlatformEvent& event) override;
    // The pointer now; once the left button is up, where it was let go.
    CPoint pointerLocation() override;
    long pointerButtons() override;

    HWND handle() const { return window; }
    bool isGone() const { return window == nullptr; }

private:
    Win32Window(int width, int height);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void paint();
    void blit(HDC dc, const CRect& area);
    void pushButton(PlatformEvent::Type type, long button, WPARAM wParam, LPARAM lParam);
    static bool leftButtonHeld();
    // Where the left button was let go after its last press: handled already,
    // or still waiting among the window's messages (left there).
    bool leftReleaseAt(CPoint& where);

    int width;
    int height;
    HWND window = nullptr;
    // What the window shows: the last pixels the frame put on the screen, kept
    // so that a paint message is answered at once, before the next idle.
    std::vector<Pixel> shown;
    BITMAPINFO bitmapInfo{};
    // Messages taken as events, in arrival order, until nextEvent hands them on.
    std::deque<PlatformEvent> events;
    int wheelRemainder = 0;
    // The first left release after the last left press, once handled.
    bool leftReleased = false;
    CPoint leftReleasePoint;
};
