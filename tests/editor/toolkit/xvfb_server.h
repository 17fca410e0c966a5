// A private X server (Xvfb) for the tests that need a real one: started on a
// free display number, stopped with the object.
#pragma once

#include <sys/types.h>

#include <string>

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts Xvfb with one screen of width x height x 24 and waits (at most
    // timeoutMs) until it names its display. On failure, error says why.
    bool start(int width, int height, int timeoutMs, std::string& error);
    // ":N" once started.
    const std::string& display() const { return name; }
    void stop();

private:
    pid_t pid = -1;
    std::string name;
};
