"""Where everything on the editor artwork goes, and what it says.

Boxes are (left, top, right, bottom) in window pixels with right and bottom
exclusive, as the editor's control rectangles are. What the editor's controls
rely on (window size, colours, switch column, knob frames and places, envelope
areas) is read from the editor's own layout, editor/editor_layout.h, so the
rings, switch rows and envelope areas drawn here are where the controls are;
the rest (captions, panels, texts) belongs to the artwork alone."""

import os
import re

EDITOR_LAYOUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                              "..", "..", "editor", "editor_layout.h"))

_VALUE_LINE = re.compile(r"^\s*constexpr\s+\w+\s+(k\w+)\s*(?:=\s*([^;{]+?)|\{([^}]*)\})\s*;")


def read_editor_layout(path=EDITOR_LAYOUT):
    """The values of the editor's layout header by name: numbers, tuples for
    rectangles and colours, a name standing for the value it names."""
    values = {}
    with open(path, encoding="utf-8") as header:
        for line in header:
            match = _VALUE_LINE.match(line)
            if not match:
                continue
            name, scalar, fields = match.groups()
            if fields is not None:
                values[name] = tuple(int(field) for field in fields.split(","))
            elif scalar in values:
                values[name] = values[scalar]
            elif "." in scalar:
                values[name] = float(scalar)
            else:
                values[name] = int(scalar)
    return values


EDITOR = read_editor_layout()

WINDOW = (EDITOR["kWindowWidth"], EDITOR["kWindowHeight"])

GROUND = EDITOR["kGroundColor"][:3]  # blue-grey ground
INK = EDITOR["kInkColor"][:3]  # lettering, outlines and rings

FONT = "Inter"
FONT_CREDIT = "Set in Inter, SIL Open Font License"

# Title block, top left. The maker line lies inside the about screen's click
# area (the editor's kAboutClickRect).
TITLE = {"text": "Tonebird", "box": (8, 6, 128, 23), "baseline": 23}
MAKER = {"text": "KORVANE", "box": (8, 28, 60, 34)}

# Octave switches: a column of square frames, one row per octave; labels to
# their right, top (+2) to bottom (-2).
SWITCH_SIZE = EDITOR["kSwitchSize"]
SWITCH_LEFT = EDITOR["kSwitchLeft"]
SWITCH_TOP = EDITOR["kSwitchTop"]
SWITCH_STEP = EDITOR["kSwitchSpacing"]
# Minus signs (U+2212) rather than hyphens: as wide as the plus, at its height.
OCTAVE_LABELS = ["+2", "+1", "\u2212\u2212", "\u22121", "\u22122"]
assert len(OCTAVE_LABELS) == EDITOR["kOctaveSwitchCount"]
OCTAVE_LABEL_X = (41, 53)
OCTAVE_CAPTION = {"text": "OCTAVE", "box": (13, 123, 63, 131)}

KNOB_SIZE = EDITOR["kKnobFrameHeight"]
KNOB_FRAMES = EDITOR["kKnobFrames"]
KNOB_SWEEP = EDITOR["kKnobSweepDegrees"]  # degrees, centred on straight up


def knob_origin(rect_name):
    """Top-left corner of a knob control, checked to be one film-strip frame."""
    left, top, right, bottom = EDITOR[rect_name]
    assert (right - left, bottom - top) == (KNOB_SIZE, KNOB_SIZE), rect_name
    return (left, top)


# Panels: outline with a caption tab in the top-left corner. Both panels end
# on column 274 so their right edges line up.
PANELS = [
    {
        "caption": "AMPLITUDE ENVELOPE",
        "box": (73, 32, 275, 130),
        "knobs": [
            {"caption": "LENGTH", "knob": knob_origin("kAmpLengthKnobRect"),
             "caption_rows": (112, 122)},
        ],
        "envelope": EDITOR["kAmpEnvelopeRect"],
    },
    {
        "caption": "PITCH ENVELOPE",
        "box": (9, 142, 275, 240),
        "knobs": [
            {"caption": "LENGTH", "knob": knob_origin("kPitchLengthKnobRect"),
             "caption_rows": (222, 232)},
            {"caption": "DEPTH", "knob": knob_origin("kPitchDepthKnobRect"),
             "caption_rows": (222, 232)},
        ],
        "envelope": EDITOR["kPitchEnvelopeRect"],
    },
]

TAB_HEIGHT = 12
TAB_PADDING = 6

# About screen: the same ground and title block, then a panel with a sine
# motif and these lines, each centred on its row (y of the capitals' middle).
ABOUT_PANEL = {"caption": "ABOUT", "box": (9, 44, 275, 240)}
ABOUT_WAVE = {"x": (52, 233), "centre_y": 86, "amplitude": 13, "periods": 2}
ABOUT_LINES = [
    {"text": "Polyphonic sine-wave synthesizer", "style": "lead", "row": 124},
    {"text": "korvane.example", "style": "web", "row": 141},
    {"text": FONT_CREDIT, "style": "small", "row": 176},
    {"text": "VST is a trademark of Steinberg Media Technologies GmbH", "style": "small",
     "row": 190},
    {"text": "Click anywhere to close", "style": "hint", "row": 223},
]
ABOUT_RULE = {"x": (92, 193), "y": 158}
