// What a host does on an X server around an editor: a window of its own to
// hold it, a look at the windows inside, and real pointer input through XTest.
#pragma once

#include <string>

// Xlib's Display, without its macros (None clashes with GoogleTest).
struct _XDisplay;

namespace tbtest {

// Makes display (":N") the one the plug-in under test finds in DISPLAY, and
// opens a connection to it for the test; null when it cannot be opened.
_XDisplay* openAsDefaultDisplay(const std::string& display);

// Makes a width x height top-level window at the screen's top left (so window
// and screen coordinates are the same), maps it and waits at most 10 s for the
// server to show it. 0 when it was not shown.
unsigned long makeHostWindow(_XDisplay* display, int width, int height);

// The window's children that are mapped, and those of them that are viewable.
struct ChildWindows {
    int mapped = 0;
    int viewable = 0;
};
ChildWindows childWindows(_XDisplay* display, unsigned long window);

// Real pointer input on a connection of its own, so that a second thread can
// drive it while the first serves the editor. Each call returns once the
// server has handled the input.
class XTestPointer {
public:
    explicit XTestPointer(const std::string& display);
    ~XTestPointer();
    XTestPointer(const XTestPointer&) = delete;
    XTestPointer& operator=(const XTestPointer&) = delete;

    // Connected, and the server has XTest.
    bool usable() const;
    void moveTo(int x, int y);
    void press();
    void release();
    // Move, press and release the first button.
    void click(int x, int y);

private:
    _XDisplay* connection;
};

}  // namespace tbtest
