// The top-level window tonebird-host gives a plug-in's editor as its parent,
// on the host's own display connection. The window system stays behind this
// interface (X11 on Linux, in host_window_x11.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tbhost {

// 8-bit RGB pixels, row by row, top to bottom.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width x height x 3 bytes
};

class HostWindow {
public:
    // [main-thread] Opens the display ($DISPLAY) and shows a width x height window titled
    // title. Null, with a message for the user in *error, when either fails.
    static std::unique_ptr<HostWindow> open(int width, int height, const std::string& title,
                                            std::string* error);
    virtual ~HostWindow() = default;

    // [main-thread] What effEditOpen takes: the window (ptr) and the display connection (value).
    virtual void* parentHandle() const = 0;
    virtual std::intptr_t displayHandle() const = 0;

    virtual void resize(int width, int height) = 0;
    // [main-thread] Serves the window's pending events. False once the window manager asked
    // to close it or it was destroyed.
    virtual bool serveEvents() = 0;
    // [main-thread] Waits up to milliseconds for the window's next event (a signal ends it too).
    virtual void waitForEvents(int milliseconds) = 0;
    // [main-thread] Whether the window is on the screen with a child window (the editor's)
    // shown inside it.
    virtual bool showsChildWindow() = 0;
    // [main-thread] Reads back the window's pixels from the screen, the editor's child window
    // included. False, with a message in *error, when the server refuses.
    virtual bool capture(RgbImage& image, std::string* error) = 0;
};

}  // namespace tbhost
