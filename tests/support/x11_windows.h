// Finding a program's windows on an X server.
#pragma once

#include <string>

// Xlib's Display, without its macros (None clashes with GoogleTest).
struct _XDisplay;

namespace tbtest {

// The first top-level window titled title (wine shows a Windows program's
// client area as an X window of its own, titled like the window), looked for
// every 10 ms for at most milliseconds; 0 when none appeared.
unsigned long findWindow(_XDisplay* display, const std::string& title, int milliseconds = 10000);

}  // namespace tbtest
