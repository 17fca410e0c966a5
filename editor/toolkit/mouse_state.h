// Mouse buttons and modifier keys as one bit set, and the knob drag modes.
#pragma once

enum CButton : long {
    kLButton = 1 << 0,
    kMButton = 1 << 1,
    kRButton = 1 << 2,
    kShift = 1 << 3,
    kControl = 1 << 4,
    kAlt = 1 << 5,
    // The system key (the Windows or Super key on a PC keyboard).
    kApple = 1 << 6,
};

constexpr long kAnyModifier = kShift | kControl | kAlt | kApple;

// Knob drags: kCircularMode follows the pointer's angle around the knob's centre,
// kLinearMode adds the distance dragged right or up.
enum CKnobMode : int {
    kCircularMode = 0,
    kLinearMode = 1,
};
