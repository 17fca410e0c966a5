"""Where everything on the editor artwork goes, and what it says.

Boxes are (left, top, right, bottom) in window pixels with right and bottom
exclusive, as the editor's control rectangles are. The editor places its
controls at fixed rectangles over this artwork, so the rings, switch rows and
envelope areas below must stay where the editor's controls are."""

WINDOW = (285, 247)

GROUND = (140, 158, 177)  # blue-grey ground
INK = (255, 255, 255)  # lettering, outlines and rings

FONT = "Inter"
FONT_CREDIT = "Set in Inter, SIL Open Font License"

# Title block, top left. The maker line is the about screen's click area
# (the editor's about control covers 7..60 x 27..35).
TITLE = {"text": "Tonebird", "box": (8, 6, 128, 23), "baseline": 23}
MAKER = {"text": "KORVANE", "box": (8, 28, 60, 34)}

# Octave switches: 14 x 14 bitmaps at x 23, rows 15 px apart from y 44;
# labels to their right, top (+2) to bottom (-2).
SWITCH_SIZE = 14
SWITCH_LEFT = 23
SWITCH_TOP = 44
SWITCH_STEP = 15
# Minus signs (U+2212) rather than hyphens: as wide as the plus, at its height.
OCTAVE_LABELS = ["+2", "+1", "\u2212\u2212", "\u22121", "\u22122"]
OCTAVE_LABEL_X = (41, 53)
OCTAVE_CAPTION = {"text": "OCTAVE", "box": (13, 123, 63, 131)}

KNOB_SIZE = 42
KNOB_FRAMES = 79
KNOB_SWEEP = 300.0  # degrees, centred on straight up

# Panels: outline with a caption tab in the top-left corner. Both panels end
# on column 274 so their right edges line up.
PANELS = [
    {
        "caption": "AMPLITUDE ENVELOPE",
        "box": (73, 32, 275, 130),
        "knobs": [
            {"caption": "LENGTH", "knob": (89, 62), "caption_rows": (112, 122)},
        ],
        "envelope": (145, 55, 266, 124),
    },
    {
        "caption": "PITCH ENVELOPE",
        "box": (9, 142, 275, 240),
        "knobs": [
            {"caption": "LENGTH", "knob": (28, 172), "caption_rows": (222, 232)},
            {"caption": "DEPTH", "knob": (90, 172), "caption_rows": (222, 232)},
        ],
        "envelope": (145, 165, 266, 234),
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
