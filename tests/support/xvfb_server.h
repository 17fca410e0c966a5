// A private X server (Xvfb) for tests that need real windows: started on a
// free display number, stopped with the object.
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

    // Starts Xvfb with one width x height x 24 screen and waits (at most
    // about 20 s) until it takes connections. False, with the reason in
    // *error, when Xvfb is missing or does not come up.
    bool start(std::string* error, int width = 1024, int height = 768);
    void stop();

    // ":N", for XOpenDisplay and DISPLAY.
    const std::string& displayName() const { return name; }

private:
    pid_t pid = -1;
    std::string name;
};

}  // namespace tbtest
