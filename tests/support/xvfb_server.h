// A private X server (Xvfb) for tests that need a real one: started on a free
// display number, stopped with the object. Fails, never skips, when Xvfb is
// missing, so a machine without it cannot pass the X tests unnoticed.
#pragma once

#include <sys/types.h>

#include <string>

namespace tbtest {

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer() { stop(); }

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts Xvfb with one width x height x 24 screen and waits (at most 20 s)
    // until it takes connections. False, with the reason in *error, when Xvfb
    // is not installed, stops early or does not come up in time.
    bool start(std::string* error, int width = 1024, int height = 768);
    // Ends the server: asked first, killed if it has not gone within 2 s.
    void stop();

    // ":N", for XOpenDisplay and DISPLAY; empty while stopped.
    const std::string& displayName() const { return name; }

private:
    pid_t pid = -1;
    std::string name;
};

}  // namespace tbtest
