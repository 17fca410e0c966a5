// The editor's layout: the bitmaps it loads, the window size, where each
// control sits on the artwork, the knob and switch frames and the colours.
// The editor builds its window from these values, the artwork generator
// (tools/artwork/layout.py) reads this file to draw the bitmaps to match, and
// the tests place their clicks with it.
//
// The generator reads every line of the form
//     constexpr TYPE kName = NUMBER_OR_kName;
//     constexpr TYPE kName{NUMBER, NUMBER, ...};
// so each value stays on one line in one of these forms.
#pragma once

// Relative to this file, so that users need only this folder.
#include "toolkit/color.h"
#include "toolkit/geometry.h"

namespace editor_layout {

// Bitmap resource ids; resources/tonebird.rc names the file of each.
constexpr long kBackgroundBitmapId = 128;
constexpr long kKnobBitmapId = 129;
constexpr long kSwitchBitmapId = 130;
constexpr long kAboutBitmapId = 131;

// The window is the size of the background artwork; the about screen covers it.
constexpr int kWindowWidth = 285;
constexpr int kWindowHeight = 247;
// The artwork's blue-grey ground, and its white lettering, outlines and rings.
constexpr CColor kGroundColor{140, 158, 177, 0};
constexpr CColor kInkColor{255, 255, 255, 0};

// The octave switches: a column at x 23, one every 15 pixels from y 44, top
// (+2 octaves) to bottom (-2). The switch bitmap holds two square frames of
// kSwitchSize, off above on; a switch is the size of one frame.
constexpr int kOctaveSwitchCount = 5;
constexpr int kSwitchLeft = 23;
constexpr int kSwitchTop = 44;
constexpr int kSwitchSpacing = 15;
constexpr int kSwitchSize = 14;

// The knobs' film strip: square frames stacked top to bottom, the pointer
// turning through the sweep, centred on straight up, from the first frame to
// the last. A knob is the size of one frame.
constexpr int kKnobFrames = 79;
constexpr int kKnobFrameHeight = 42;
constexpr double kKnobSweepDegrees = 300.0;
constexpr CRect kAmpLengthKnobRect{89, 62, 131, 104};
constexpr CRect kPitchLengthKnobRect{28, 172, 70, 214};
constexpr CRect kPitchDepthKnobRect{90, 172, 132, 214};

// The envelope controls paint the artwork under them and their lines over it.
// The two panels' grounds differ slightly from each other and from the artwork's.
constexpr CRect kAmpEnvelopeRect{145, 55, 266, 124};
constexpr CRect kPitchEnvelopeRect{145, 165, 266, 234};
constexpr CColor kAmpEnvelopeBackColor{140, 159, 176, 0};
constexpr CColor kPitchEnvelopeBackColor{140, 158, 178, 0};
constexpr CColor kEnvelopeLineColor = kInkColor;

// The maker line under the title: a click there opens the about screen.
constexpr CRect kAboutClickRect{7, 27, 60, 35};

// Octave switch at position (0 = +2 at the top), for a switch bitmap frame of
// width x height.
constexpr CRect octaveSwitchRect(int position, int width = kSwitchSize, int height = kSwitchSize) {
    const int top = kSwitchTop + kSwitchSpacing * position;
    return CRect(kSwitchLeft, top, kSwitchLeft + width, top + height);
}

// The pixel at the middle of a rectangle (halves truncate).
constexpr CPoint centreOf(const CRect& r) {
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The middle of octave switch position, where a click lands on it.
constexpr CPoint octaveSwitchCentre(int position) { return centreOf(octaveSwitchRect(position)); }

}  // namespace editor_layout
