// The C functions between the page's script and the canvas binding: what the
// page calls (exported from the module) and what the binding calls in the page
// (imported). Coordinates are window pixels; buttons are CButton bits.
#pragma once

#include <cstdint>

#define TONEBIRD_CANVAS_EXPORT extern "C" __attribute__((used, visibility("default")))

// Exported. The open editor window's size and pixels (null or 0 while none is
// open); the shown part since the last call as left, top, right, bottom into
// area[4], answering 0 when nothing was shown.
TONEBIRD_CANVAS_EXPORT int tonebird_canvas_width();
TONEBIRD_CANVAS_EXPORT int tonebird_canvas_height();
TONEBIRD_CANVAS_EXPORT const unsigned char* tonebird_canvas_pixels();
TONEBIRD_CANVAS_EXPORT int tonebird_canvas_take_shown(std::int32_t* area);
// Exported. The pointer now; a press, a release, a wheel turn (notches
// positive away from the user).
TONEBIRD_CANVAS_EXPORT void tonebird_canvas_pointer(int x, int y, int buttons);
TONEBIRD_CANVAS_EXPORT void tonebird_canvas_press(int x, int y, int buttons);
TONEBIRD_CANVAS_EXPORT void tonebird_canvas_release(int x, int y, int button);
TONEBIRD_CANVAS_EXPORT void tonebird_canvas_wheel(int x, int y, int notches, int modifiers);

// Imported from the page: returns when the browser has had a turn (the page
// suspends the module's call meanwhile and resumes it after).
extern "C" __attribute__((import_module("env"), import_name("tonebird_canvas_wait"))) void
tonebird_canvas_wait();
