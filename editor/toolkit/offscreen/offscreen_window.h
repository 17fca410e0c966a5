// A platform window without a window system: it keeps what the frame shows in
// its own pixel buffer, and its pointer and events are whatever a test sets.
// Used by the tests and by tools that render a frame to a PNG file.
#pragma once

#include <deque>
#include <vector>

#include "platform_window.h"

class CFrame;

class OffscreenWindow : public PlatformWindow {
public:
    // The pointer at one moment: where it is and what is held.
    struct PointerState {
        CPoint where;
        long buttons = 0;
    };

    OffscreenWindow(void* parentWindow, int width, int height);

    // [main-thread] Makes every frame from now on open an OffscreenWindow (until
    // setPlatformWindowFactory(nullptr)).
    static void install();
    // [main-thread] The offscreen window of a frame, or null if it has another kind.
    static OffscreenWindow* of(const CFrame* frame);

    void show(const Pixel* pixels, int stride, const CRect& area) override;
    bool nextEvent(PlatformEvent& event) override;
    CPoint pointerLocation() override { return pointer.where; }
    // [main-thread] Each read takes the next scripted state, if any is left, as the pointer.
    long pointerButtons() override;

    // [main-thread] The pointer from now on (clears no script).
    void setPointer(const CPoint& where, long buttons);
    // [main-thread] States the pointer takes one by one, one per read of the buttons, after
    // which it stays in the last. A drag loop polls the buttons once per pass,
    // so each state is one pass.
    void scriptPointer(const std::vector<PointerState>& states);
    bool scriptFinished() const { return script.empty(); }

    // [main-thread] Queues an event for the frame's next serveEvents.
    void pushEvent(const PlatformEvent& event);
    void pushPress(const CPoint& where, long buttons);
    void pushWheel(const CPoint& where, int notches, long modifiers = 0);
    void pushExpose(const CRect& area);

    // [main-thread] What is on the "screen": the pixels shown so far (opaque black before).
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    Pixel screenPixel(int x, int y) const;
    const std::vector<Pixel>& screen() const { return screenPixels; }
    // [main-thread] The areas shown, in order, since the last call.
    std::vector<CRect> takeShownAreas();

    void* getParentWindow() const { return parent; }

private:
    void* parent;
    int width;
    int height;
    std::vector<Pixel> screenPixels;
    std::vector<CRect> shownAreas;
    std::deque<PlatformEvent> events;
    std::deque<PointerState> script;
    PointerState pointer;
};
