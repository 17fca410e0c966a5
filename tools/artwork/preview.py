#!/usr/bin/python3
"""Composes previews of the editor from the bitmaps in resources/, to look at
the artwork as the editor will show it.

    /usr/bin/python3 tools/artwork/preview.py OUTPUT_DIR [RESOURCE_DIR]

Writes editor.png (background with the knobs at frames 0, 39 and 78, the octave
switches with the 0 switch lit, and both envelope controls at their initial
values), about.png, knob-frames.png and switches.png, each also enlarged three
times (*-3x.png)."""

import os
import sys

import cairo

import layout as L
import make_artwork

ENVELOPE_HANDLE = 10
ENVELOPE_CORNERS = [(5, 64), (32, 5), (59, 35), (89, 35), (116, 64)]


def load(path):
    return cairo.ImageSurface.create_from_png(path)


def blit(ctx, image, dest, src_y=0, height=None):
    """Draws one frame of image (rows src_y.. src_y + height) at dest, alpha-blended."""
    height = image.get_height() if height is None else height
    ctx.save()
    ctx.rectangle(dest[0], dest[1], image.get_width(), height)
    ctx.clip()
    ctx.set_source_surface(image, dest[0], dest[1] - src_y)
    ctx.paint()
    ctx.restore()


def draw_envelope(ctx, area):
    """The envelope control at its initial values: lines and 9 x 9 handles in white,
    close to what the control draws."""
    left, top = area[0], area[1]
    a, b, c, d, e = [(left + x, top + y) for x, y in ENVELOPE_CORNERS]
    ctx.save()
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_width(2)
    for p, q in ((a, b), (b, c), (e, d), (d, c)):
        ctx.move_to(p[0] + 0.5, p[1] + 0.5)
        ctx.line_to(q[0] + 0.5, q[1] + 0.5)
        ctx.stroke()
    half = ENVELOPE_HANDLE // 2
    for x, y in (a, b, c, d, e):
        ctx.rectangle(x - half + 1, y - half + 1, ENVELOPE_HANDLE - 1, ENVELOPE_HANDLE - 1)
        ctx.fill()
    ctx.restore()


def enlarge(surface, factor=3):
    w, h = surface.get_width(), surface.get_height()
    big = cairo.ImageSurface(cairo.FORMAT_RGB24, w * factor, h * factor)
    ctx = cairo.Context(big)
    ctx.scale(factor, factor)
    ctx.set_source_surface(surface, 0, 0)
    ctx.get_source().set_filter(cairo.FILTER_NEAREST)
    ctx.paint()
    return big


def save(surface, out, name):
    surface.write_to_png(os.path.join(out, name + ".png"))
    enlarge(surface).write_to_png(os.path.join(out, name + "-3x.png"))


def on_ground(width, height):
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(*[v / 255.0 for v in L.GROUND])
    ctx.paint()
    return surface, ctx


def editor_preview(res):
    surface = load(os.path.join(res, "background.png"))
    editor = cairo.ImageSurface(cairo.FORMAT_RGB24, *L.WINDOW)
    ctx = cairo.Context(editor)
    blit(ctx, surface, (0, 0))
    switch = load(os.path.join(res, "switch.png"))
    for row in range(5):
        lit = row == 2
        blit(ctx, switch, (L.SWITCH_LEFT, L.SWITCH_TOP + L.SWITCH_STEP * row),
             src_y=L.SWITCH_SIZE if lit else 0, height=L.SWITCH_SIZE)
    knob = load(os.path.join(res, "knob.png"))
    knobs = [k["knob"] for panel in L.PANELS for k in panel["knobs"]]
    for origin, frame in zip(knobs, (0, 39, 78)):
        blit(ctx, knob, origin, src_y=frame * L.KNOB_SIZE, height=L.KNOB_SIZE)
    for panel in L.PANELS:
        draw_envelope(ctx, panel["envelope"])
    return editor


def knob_sheet(res):
    knob = load(os.path.join(res, "knob.png"))
    frames = [0, 1, 13, 26, 38, 39, 40, 52, 65, 77, 78]
    pad = 4
    surface, ctx = on_ground(len(frames) * (L.KNOB_SIZE + pad) + pad, L.KNOB_SIZE + 2 * pad)
    for i, frame in enumerate(frames):
        blit(ctx, knob, (pad + i * (L.KNOB_SIZE + pad), pad), src_y=frame * L.KNOB_SIZE,
             height=L.KNOB_SIZE)
    return surface


def switch_sheet(res):
    switch = load(os.path.join(res, "switch.png"))
    surface, ctx = on_ground(3 * L.SWITCH_SIZE, 3 * L.SWITCH_SIZE)
    for lit, x in ((0, 4), (1, 24)):
        blit(ctx, switch, (x, L.SWITCH_SIZE), src_y=lit * L.SWITCH_SIZE, height=L.SWITCH_SIZE)
    return surface


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    out = argv[1]
    res = argv[2] if len(argv) > 2 else make_artwork.DEFAULT_OUTPUT
    os.makedirs(out, exist_ok=True)
    save(editor_preview(res), out, "editor")
    save(load(os.path.join(res, "about.png")), out, "about")
    save(knob_sheet(res), out, "knob-frames")
    save(switch_sheet(res), out, "switches")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
