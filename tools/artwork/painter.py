"""Drawing helpers for the editor artwork: text set with Pango, pixel-aligned
outlines and rings, and PNG output in the formats the editor loads."""

import math

import cairo
import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
from gi.repository import Pango, PangoCairo  # noqa: E402

_WEIGHTS = {
    "regular": Pango.Weight.NORMAL,
    "medium": Pango.Weight.MEDIUM,
    "semibold": Pango.Weight.SEMIBOLD,
    "bold": Pango.Weight.BOLD,
}


def rgb(colour, alpha=1.0):
    """Cairo source values for an 8-bit (r, g, b) colour."""
    r, g, b = colour
    return (r / 255.0, g / 255.0, b / 255.0, alpha)


def new_surface(width, height, opaque):
    """An RGB surface (written as an RGB PNG) or a clear RGBA one."""
    fmt = cairo.FORMAT_RGB24 if opaque else cairo.FORMAT_ARGB32
    surface = cairo.ImageSurface(fmt, width, height)
    return surface, cairo.Context(surface)


def fill_all(ctx, colour):
    ctx.save()
    ctx.set_operator(cairo.OPERATOR_SOURCE)
    ctx.set_source_rgba(*rgb(colour))
    ctx.paint()
    ctx.restore()


def outline_rect(ctx, box, colour, alpha=1.0):
    """A 1 px outline on the outermost pixels of box = (left, top, right, bottom),
    right and bottom exclusive. Half-pixel offsets keep every edge one pixel wide."""
    left, top, right, bottom = box
    ctx.save()
    ctx.set_antialias(cairo.ANTIALIAS_NONE)
    ctx.set_line_width(1.0)
    ctx.set_source_rgba(*rgb(colour, alpha))
    ctx.rectangle(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1)
    ctx.stroke()
    ctx.restore()


def fill_rect(ctx, box, colour, alpha=1.0):
    left, top, right, bottom = box
    ctx.save()
    ctx.set_source_rgba(*rgb(colour, alpha))
    ctx.rectangle(left, top, right - left, bottom - top)
    ctx.fill()
    ctx.restore()


def ring(ctx, centre, radius, width, colour, alpha=1.0):
    """A circle stroked on radius (the middle of the stroke)."""
    ctx.save()
    ctx.set_source_rgba(*rgb(colour, alpha))
    ctx.set_line_width(width)
    ctx.new_sub_path()
    ctx.arc(centre[0], centre[1], radius, 0, 2 * math.pi)
    ctx.stroke()
    ctx.restore()


def polyline(ctx, points, width, colour, alpha=1.0):
    ctx.save()
    ctx.set_source_rgba(*rgb(colour, alpha))
    ctx.set_line_width(width)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.move_to(*points[0])
    for p in points[1:]:
        ctx.line_to(*p)
    ctx.stroke()
    ctx.restore()


def disc(ctx, centre, radius, colour, alpha=1.0):
    ctx.save()
    ctx.set_source_rgba(*rgb(colour, alpha))
    ctx.new_sub_path()
    ctx.arc(centre[0], centre[1], radius, 0, 2 * math.pi)
    ctx.fill()
    ctx.restore()


def direction(degrees_from_up):
    """Unit vector for an angle measured clockwise from straight up (y grows down)."""
    a = math.radians(degrees_from_up)
    return math.sin(a), -math.cos(a)


def radial_line(ctx, centre, degrees_from_up, r0, r1, width, colour, alpha=1.0,
                cap=cairo.LINE_CAP_ROUND):
    dx, dy = direction(degrees_from_up)
    ctx.save()
    ctx.set_source_rgba(*rgb(colour, alpha))
    ctx.set_line_width(width)
    ctx.set_line_cap(cap)
    ctx.move_to(centre[0] + dx * r0, centre[1] + dy * r0)
    ctx.line_to(centre[0] + dx * r1, centre[1] + dy * r1)
    ctx.stroke()
    ctx.restore()


class TextStyle:
    """A face of the artwork font at a size given by its capital height in pixels.

    Text is filled as outlines at exact sub-pixel positions: cairo's glyph
    cache puts every glyph on a whole pixel, which spaces small text unevenly.
    Sizing by a whole-pixel capital height, with the baseline on a pixel edge,
    still puts the tops and bottoms of the capitals on pixel edges."""

    def __init__(self, family, weight, cap_px, tracking_em=0.0, features="tnum",
                 snap_signs=False):
        self.family = family
        self.weight = weight
        self.cap_px = cap_px
        self.tracking_em = tracking_em
        self.features = features
        # Raise or drop plus and minus signs by a fraction of a pixel so their
        # one-pixel bars cover one pixel row instead of two half-lit ones.
        self.snap_signs = snap_signs

    def replace(self, **changes):
        fields = dict(vars(self))
        fields.update(changes)
        return TextStyle(**fields)

    def size_px(self):
        return self.cap_px / _cap_height_ratio(self.family, self.weight)


SIGNS = "+\u2212"
_MEASURE_PX = 1000.0
_cap_ratios = {}


def _font_options():
    opts = cairo.FontOptions()
    opts.set_antialias(cairo.ANTIALIAS_GRAY)
    opts.set_hint_style(cairo.HINT_STYLE_NONE)
    opts.set_hint_metrics(cairo.HINT_METRICS_OFF)
    return opts


def _plain_layout(ctx, text, family, weight, size_px):
    layout = PangoCairo.create_layout(ctx)
    PangoCairo.context_set_font_options(layout.get_context(), _font_options())
    layout.get_context().set_round_glyph_positions(False)
    layout.context_changed()
    desc = Pango.FontDescription()
    desc.set_family(family)
    desc.set_weight(_WEIGHTS[weight])
    desc.set_absolute_size(size_px * Pango.SCALE)
    layout.set_font_description(desc)
    layout.set_text(text, -1)
    return layout


def _cap_height_ratio(family, weight):
    """Capital height over em size, measured on the H of the installed face."""
    key = (family, weight)
    if key not in _cap_ratios:
        measure = cairo.Context(cairo.ImageSurface(cairo.FORMAT_A8, 1, 1))
        ink, _ = _plain_layout(measure, "H", family, weight, _MEASURE_PX).get_extents()
        _cap_ratios[key] = ink.height / float(Pango.SCALE) / _MEASURE_PX
    return _cap_ratios[key]


def _layout(ctx, text, style):
    size_px = style.size_px()
    layout = _plain_layout(ctx, text, style.family, style.weight, size_px)
    attrs = Pango.AttrList()
    if style.tracking_em:
        attrs.insert(Pango.attr_letter_spacing_new(
            int(round(style.tracking_em * size_px * Pango.SCALE))))
    if style.features:
        attrs.insert(Pango.attr_font_features_new(style.features))
    if style.snap_signs:
        rise = _sign_rise(ctx, style)
        offset = 0
        for ch in text:
            size = len(ch.encode("utf-8"))
            if ch in SIGNS:
                attr = Pango.attr_rise_new(int(round(rise * Pango.SCALE)))
                attr.start_index, attr.end_index = offset, offset + size
                attrs.insert(attr)
            offset += size
    layout.set_attributes(attrs)
    return layout


def _sign_rise(ctx, style):
    """How far to raise the signs (negative: drop) to centre the minus bar on a
    pixel row, with the baseline on a pixel edge."""
    (_, y, _, h), baseline = ink_extents(ctx, "\u2212", style.replace(snap_signs=False))
    centre = baseline - (y + h / 2.0)  # height of the bar's middle above the baseline
    return (round(centre - 0.5) + 0.5) - centre


def ink_extents(ctx, text, style):
    """Ink rectangle (x, y, width, height) in pixels relative to the layout
    origin, and the baseline's distance from that origin."""
    layout = _layout(ctx, text, style)
    ink, _ = layout.get_extents()
    s = float(Pango.SCALE)
    return (ink.x / s, ink.y / s, ink.width / s, ink.height / s), layout.get_baseline() / s


def text_width(ctx, text, style):
    return ink_extents(ctx, text, style)[0][2]


def fitted(ctx, text, style, width):
    """The style with its tracking changed so the ink of text is width pixels wide."""
    n = len(text)
    if n < 2:
        return style
    size_px = style.size_px()
    gap = (width - text_width(ctx, text, style.replace(tracking_em=0.0))) / (n - 1)
    return style.replace(tracking_em=gap / size_px)


def draw_text(ctx, text, style, box, colour, align="left", alpha=1.0, baseline=None):
    """Sets text in box = (left, top, right, bottom): capitals centred on the box's
    height with the baseline on a pixel edge (or on the baseline given); ink
    aligned left, centre or right, or spread over the box's width ("justify").
    Returns the ink rectangle (left, top, right, bottom) actually covered."""
    left, top, right, bottom = box
    if align == "justify":
        style = fitted(ctx, text, style, right - left)
    layout = _layout(ctx, text, style)
    ink, _ = layout.get_extents()
    s = float(Pango.SCALE)
    ink_x, ink_y = ink.x / s, ink.y / s
    ink_w, ink_h = ink.width / s, ink.height / s
    if baseline is None:
        baseline = int(math.floor((top + bottom + style.cap_px) / 2.0))
    if align in ("left", "justify"):
        x = left
    elif align == "right":
        x = right - ink_w
    else:
        x = (left + right - ink_w) / 2.0
    x = round(x)
    origin_x = x - ink_x
    origin_y = baseline - layout.get_baseline() / s
    ctx.save()
    ctx.set_source_rgba(*rgb(colour, alpha))
    ctx.move_to(origin_x, origin_y)
    PangoCairo.layout_path(ctx, layout)
    ctx.fill()
    ctx.restore()
    return (x, origin_y + ink_y, x + ink_w, origin_y + ink_y + ink_h)


def write_png(surface, path):
    surface.flush()
    surface.write_to_png(path)
