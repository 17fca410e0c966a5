/*
 * Finds a top-level window by its exact title, asking the server again until it turns up or time
 * runs out. Each round walks the root window's direct children in the order the server lists them,
 * bottom of the stack first.
 */
#include "x11_windows.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace tbtest {

namespace {

Window topLevelTitled(Display* display, const std::string& title) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == 0; ++i) {
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
                if (title == name) {
                    found = children[i];
                }
                XFree(name);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return found;
}

}  // namespace

unsigned long findWindow(_XDisplay* display, const std::string& title, int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const Window found = topLevelTitled(display, title);
        // The deadline is tested after a search, so even a wait of 0 ms looks once.
        if (found != 0 || std::chrono::steady_clock::now() >= deadline) {
            return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace tbtest
