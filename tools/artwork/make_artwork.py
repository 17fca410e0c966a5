#!/usr/bin/python3
"""Makes the editor's four bitmaps in resources/ from the layout table.

    /usr/bin/python3 tools/artwork/make_artwork.py [OUTPUT_DIR]

OUTPUT_DIR defaults to the repository's resources/ folder."""

import math
import os
import sys

import cairo

import layout as L
import painter as P

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUTPUT = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))

# Inter's display cut for the title: drawn for large sizes, tighter and finer.
TITLE_STYLE = P.TextStyle(L.FONT + " Display", "bold", 16, tracking_em=-0.01)
MAKER_STYLE = P.TextStyle(L.FONT, "semibold", 6)  # spread over the maker box
CAPTION_STYLE = P.TextStyle(L.FONT, "semibold", 6, tracking_em=0.12)
TAB_STYLE = P.TextStyle(L.FONT, "bold", 6, tracking_em=0.12)
LABEL_STYLE = P.TextStyle(L.FONT, "semibold", 7, snap_signs=True)
ABOUT_STYLES = {
    "lead": P.TextStyle(L.FONT, "medium", 8),
    "web": P.TextStyle(L.FONT, "semibold", 7, tracking_em=0.02),
    "small": P.TextStyle(L.FONT, "regular", 6),
    "hint": P.TextStyle(L.FONT, "regular", 5, tracking_em=0.04),
}
HINT_ALPHA = 0.75
RULE_ALPHA = 0.35
ENVELOPE_FRAME_ALPHA = 0.35
SINE_WIDTH = 1.5

# Knob geometry, shared by the film strip and the rings drawn around the knobs
# on the background, so the two read as one part.
KNOB_RING_RADIUS = 15.5
KNOB_RING_WIDTH = 2.0
KNOB_POINTER_FROM = 5.0
KNOB_POINTER_WIDTH = 2.0
OUTER_RING_RADIUS = 23.25  # stays inside the 48 px ring area around the knob
OUTER_RING_WIDTH = 1.0
RANGE_TICK_FROM = 18.5
RANGE_TICK_TO = OUTER_RING_RADIUS
RANGE_TICK_WIDTH = 1.5
CAPTION_OVERHANG = 8  # knob captions may be this much wider than the knob on each side

SWITCH_RING_RADIUS = 5.0
SWITCH_RING_WIDTH = 1.5
SWITCH_DOT_RADIUS = 2.75


def knob_angle(frame):
    """Pointer angle of a film-strip frame, degrees clockwise from straight up."""
    half = L.KNOB_SWEEP / 2.0
    return -half + L.KNOB_SWEEP * frame / (L.KNOB_FRAMES - 1)


def knob_centre(knob_origin):
    return (knob_origin[0] + L.KNOB_SIZE / 2.0, knob_origin[1] + L.KNOB_SIZE / 2.0)


def draw_title_block(ctx):
    P.draw_text(ctx, L.TITLE["text"], TITLE_STYLE, L.TITLE["box"], L.INK,
                baseline=L.TITLE["baseline"])
    P.draw_text(ctx, L.MAKER["text"], MAKER_STYLE, L.MAKER["box"], L.INK, align="justify")


def draw_panel(ctx, box, caption):
    """Outline with a filled caption tab in its top-left corner; the caption
    is cut out of the tab in the ground colour."""
    left, top, right, _ = box
    tab_width = round(P.text_width(ctx, caption, TAB_STYLE)) + 2 * L.TAB_PADDING
    tab = (left, top, left + tab_width, top + L.TAB_HEIGHT)
    P.outline_rect(ctx, box, L.INK)
    P.fill_rect(ctx, tab, L.INK)
    P.draw_text(ctx, caption, TAB_STYLE, tab, L.GROUND, align="centre")


def draw_knob_surround(ctx, knob_origin, caption, caption_rows):
    centre = knob_centre(knob_origin)
    P.ring(ctx, centre, OUTER_RING_RADIUS, OUTER_RING_WIDTH, L.INK)
    for frame in (0, L.KNOB_FRAMES - 1):
        P.radial_line(ctx, centre, knob_angle(frame), RANGE_TICK_FROM, RANGE_TICK_TO,
                      RANGE_TICK_WIDTH, L.INK, cap=cairo.LINE_CAP_BUTT)
    x0 = knob_origin[0] - CAPTION_OVERHANG
    x1 = knob_origin[0] + L.KNOB_SIZE + CAPTION_OVERHANG
    P.draw_text(ctx, caption, CAPTION_STYLE, (x0, caption_rows[0], x1, caption_rows[1]),
                L.INK, align="centre")


def draw_envelope_area(ctx, area):
    """The envelope control paints its own lines over its rectangle, so only a
    faint frame just outside it marks the area."""
    left, top, right, bottom = area
    P.outline_rect(ctx, (left - 1, top - 1, right + 1, bottom + 1), L.INK,
                   alpha=ENVELOPE_FRAME_ALPHA)


def draw_octave_section(ctx):
    for row, label in enumerate(L.OCTAVE_LABELS):
        centre_y = L.SWITCH_TOP + L.SWITCH_STEP * row + L.SWITCH_SIZE // 2
        box = (L.OCTAVE_LABEL_X[0], centre_y - 5, L.OCTAVE_LABEL_X[1], centre_y + 5)
        P.draw_text(ctx, label, LABEL_STYLE, box, L.INK, align="left")
    P.draw_text(ctx, L.OCTAVE_CAPTION["text"], CAPTION_STYLE, L.OCTAVE_CAPTION["box"],
                L.INK, align="centre")


def make_background(path):
    surface, ctx = P.new_surface(*L.WINDOW, opaque=True)
    P.fill_all(ctx, L.GROUND)
    draw_title_block(ctx)
    draw_octave_section(ctx)
    for panel in L.PANELS:
        draw_panel(ctx, panel["box"], panel["caption"])
        for knob in panel["knobs"]:
            draw_knob_surround(ctx, knob["knob"], knob["caption"], knob["caption_rows"])
        draw_envelope_area(ctx, panel["envelope"])
    P.write_png(surface, path)


def make_knob_strip(path):
    size = L.KNOB_SIZE
    surface, ctx = P.new_surface(size, size * L.KNOB_FRAMES, opaque=False)
    for frame in range(L.KNOB_FRAMES):
        centre = (size / 2.0, size * frame + size / 2.0)
        P.ring(ctx, centre, KNOB_RING_RADIUS, KNOB_RING_WIDTH, L.INK)
        P.radial_line(ctx, centre, knob_angle(frame), KNOB_POINTER_FROM, KNOB_RING_RADIUS,
                      KNOB_POINTER_WIDTH, L.INK)
    P.write_png(surface, path)


def make_switch(path):
    size = L.SWITCH_SIZE
    surface, ctx = P.new_surface(size, 2 * size, opaque=False)
    for frame in (0, 1):
        centre = (size / 2.0, size * frame + size / 2.0)
        P.ring(ctx, centre, SWITCH_RING_RADIUS, SWITCH_RING_WIDTH, L.INK)
        if frame == 1:
            P.disc(ctx, centre, SWITCH_DOT_RADIUS, L.INK)
    P.write_png(surface, path)


def draw_sine(ctx, wave):
    """The instrument's one waveform, as the about screen's motif."""
    x0, x1 = wave["x"]
    steps = 4 * (x1 - x0)
    points = []
    for i in range(steps + 1):
        t = i / steps
        y = wave["centre_y"] - wave["amplitude"] * math.sin(2 * math.pi * wave["periods"] * t)
        points.append((x0 + (x1 - x0) * t, y))
    P.polyline(ctx, points, SINE_WIDTH, L.INK)


def make_about(path):
    surface, ctx = P.new_surface(*L.WINDOW, opaque=True)
    P.fill_all(ctx, L.GROUND)
    draw_title_block(ctx)
    panel = L.ABOUT_PANEL
    draw_panel(ctx, panel["box"], panel["caption"])
    draw_sine(ctx, L.ABOUT_WAVE)
    left, _, right, _ = panel["box"]
    for line in L.ABOUT_LINES:
        alpha = HINT_ALPHA if line["style"] == "hint" else 1.0
        row = line["row"]
        P.draw_text(ctx, line["text"], ABOUT_STYLES[line["style"]], (left, row - 6, right, row + 6),
                    L.INK, align="centre", alpha=alpha)
    rule_x0, rule_x1 = L.ABOUT_RULE["x"]
    P.fill_rect(ctx, (rule_x0, L.ABOUT_RULE["y"], rule_x1, L.ABOUT_RULE["y"] + 1), L.INK,
                alpha=RULE_ALPHA)
    P.write_png(surface, path)


def main(argv):
    out = argv[1] if len(argv) > 1 else DEFAULT_OUTPUT
    os.makedirs(out, exist_ok=True)
    make_background(os.path.join(out, "background.png"))
    make_knob_strip(os.path.join(out, "knob.png"))
    make_switch(os.path.join(out, "switch.png"))
    make_about(os.path.join(out, "about.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
