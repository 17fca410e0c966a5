// The toolkit's window in a web page: the page draws the frame's pixels on a
// <canvas> and hands the pointer in. The binding keeps what the frame shows
// as RGBA bytes (the canvas's ImageData layout) with the part shown since the
// page last looked, and queues the presses, releases and wheel turns the page
// reports. The page reaches it through the C functions of canvas_bridge.h.
//
// A drag loop polls the pointer while a button is held; each of those polls
// waits for the browser (canvas_bridge.h, tonebird_canvas_wait), so that the
// page's pointer events can arrive meanwhile.
#pragma once

#include <deque>
#include <vector>

#include "platform_window.h"

class CanvasWindow : public PlatformWindow {
public:
    CanvasWindow(int width, int height);
    ~CanvasWindow() override;

    // [main-thread] The window the page shows: the last one opened, or null.
    static CanvasWindow* current();

    void show(const Pixel* pixels, int stride, const CRect& area) override;
    bool nextEvent(PlatformEvent& event) override;
    // [main-thread] The pointer now; once the left button is up after a press,
    // where it was let go, even if it has moved on since.
    CPoint pointerLocation() override;
    // [main-thread] While a button is held, first lets the browser run.
    long pointerButtons() override;

    // [main-thread] From the page: the pointer moved or its buttons changed
    // (CButton bits); a press, a release, a wheel turn to queue for the frame.
    void setPointer(const CPoint& where, long buttons);
    void press(const CPoint& where, long buttons);
    void release(const CPoint& where, long button);
    void wheel(const CPoint& where, int notches, long modifiers);

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    // [main-thread] The shown pixels, 4 bytes each (red, green, blue, 255), row by row.
    const unsigned char* rgba() const { return bytes.data(); }
    // [main-thread] The part shown since the last call; false when nothing was.
    bool takeShownArea(CRect& area);

private:
    int width;
    int height;
    std::vector<unsigned char> bytes;
    CRect shown;
    bool anyShown = false;
    std::deque<PlatformEvent> events;
    CPoint pointer;
    long buttons = 0;
    bool leftReleased = false;  // since the left button's last press
    CPoint leftReleasePoint;
};
