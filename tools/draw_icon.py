#!/usr/bin/python3
"""Draws the program's icon: a note on a round blue disc.

The picture is defined on the unit square, so every size comes from the same
drawing. Writes resources/shufflo.ico (one 16 x 16, 256-colour image, the
Windows icon resource 1), resources/icons/shufflo.svg (the scalable Linux desktop
icon: the same shapes as paths) and, with --png SIZE..., resources/icons/shufflo-SIZE.png
(the Linux desktop icons, installed into the hicolor theme at each size).
Writes them with Pillow (Debian's python3-pil, hence Debian's own interpreter)
and ImageMagick's convert. Run it again after changing the drawing and commit
what it writes:

    tools/draw_icon.py --png 16 22 24 32 48 64 128 256

packaging/tests/check_icon_svg.py checks that the SVG still shows what the PNGs do.
"""
import io
import math
import os
import subprocess
import sys

from PIL import Image

TRANSPARENT = None
# What a transparent pixel holds in the ICO's colour map (the mask hides it).
TRANSPARENT_INDEX_COLOUR = (0, 0, 0)
DISC = (38, 84, 160)
RIM = (20, 40, 90)
NOTE = (250, 236, 120)


# The shapes, on the unit square; colour_at and the SVG both draw from these.
OUTER_RADIUS, RIM_RADIUS = 0.49, 0.42
HEAD = (0.42, 0.68, 0.15, 0.11)  # centre u, v and radii of the note's head
STEM = (0.52, 0.22, 0.60, 0.68)  # left, top, right, bottom
FLAG = (0.56, 0.22, 0.76, 0.36)  # its box; the lower edge falls from (0.56, 0.28)
FLAG_DROP = 0.06, 0.14 / 0.2     # the lower edge: v - top <= 0.06 + slope * (u - left)


def colour_at(u, v):
    """Colour of the picture at (u, v), both in 0..1, v growing downwards."""
    dx, dy = u - 0.5, v - 0.5
    r = math.hypot(dx, dy)
    if r > OUTER_RADIUS:
        return TRANSPARENT
    # The note: a head low left, a stem up its right side, a flag to the right.
    hu, hv, hru, hrv = HEAD
    head = ((u - hu) / hru) ** 2 + ((v - hv) / hrv) ** 2 <= 1.0
    stem = STEM[0] <= u <= STEM[2] and STEM[1] <= v <= STEM[3]
    flag = (FLAG[0] <= u <= FLAG[2] and FLAG[1] <= v <= FLAG[3] and
            (v - FLAG[1]) <= FLAG_DROP[0] + FLAG_DROP[1] * (u - FLAG[0]))
    if head or stem or flag:
        return NOTE
    if r > RIM_RADIUS:
        return RIM
    return DISC


def write_svg(path, size=256):
    """The same shapes as SVG on a size x size canvas, for the scalable icon."""
    def n(x):
        return ("%.3f" % (x * size)).rstrip("0").rstrip(".")

    def rgb(c):
        return "#%02x%02x%02x" % c

    left, top, right, bottom = FLAG
    # Where the falling lower edge meets the bottom of the flag's box.
    corner = left + (bottom - top - FLAG_DROP[0]) / FLAG_DROP[1]
    flag = [(left, top), (right, top), (right, bottom), (corner, bottom), (left, top + FLAG_DROP[0])]
    hu, hv, hru, hrv = HEAD
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
        % (size, size, size, size),
        '  <title>Shufflo</title>',
        '  <circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (n(0.5), n(0.5), n(OUTER_RADIUS), rgb(RIM)),
        '  <circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (n(0.5), n(0.5), n(RIM_RADIUS), rgb(DISC)),
        '  <g fill="%s">' % rgb(NOTE),
        '    <ellipse cx="%s" cy="%s" rx="%s" ry="%s"/>' % (n(hu), n(hv), n(hru), n(hrv)),
        '    <rect x="%s" y="%s" width="%s" height="%s"/>'
        % (n(STEM[0]), n(STEM[1]), n(STEM[2] - STEM[0]), n(STEM[3] - STEM[1])),
        '    <polygon points="%s"/>' % " ".join("%s,%s" % (n(u), n(v)) for u, v in flag),
        '  </g>',
        '</svg>',
    ]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def render(size):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            row.append(colour_at((x + 0.5) / size, (y + 0.5) / size))
        rows.append(row)
    return rows


def write_ico(path):
    """One 16 x 16 image of 256 colours, transparent where the picture is.

    Pillow draws the indexed image; ImageMagick writes the ICO, with the AND mask
    taken from the transparent index. It goes through a GIF because ImageMagick
    keeps a GIF's full 256-entry colour map, where from a PNG it writes a 32-bit
    icon, or a 4-bit one when told to keep a palette of the four colours in use;
    Pillow's own ICO writer leaves the mask empty below 32 bits, which would show
    the corners black."""
    size = 16
    palette = [TRANSPARENT_INDEX_COLOUR, DISC, RIM, NOTE]
    palette += [TRANSPARENT_INDEX_COLOUR] * (256 - len(palette))
    index = {c: i for i, c in enumerate(palette[:4])}
    image = Image.new("P", (size, size))
    image.putpalette([channel for colour in palette for channel in colour])
    image.putdata([index[c] if c is not TRANSPARENT else 0 for row in render(size) for c in row])
    gif = io.BytesIO()
    image.save(gif, "GIF", transparency=0, optimize=False)
    subprocess.run(["convert", "gif:-", "ico:" + path], input=gif.getvalue(), check=True)


def render_smooth(size, samples=4):
    """RGBA rows with the edges smoothed: each pixel averages samples x samples
    points of the picture, its alpha the share of them that are not transparent.
    Below 32 pixels smoothing only blurs the note, so those sizes keep the hard
    edges of the 16 x 16 ICO (samples=1 gives exactly its pixels)."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            hits = []
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((x + (sx + 0.5) / samples) / size,
                                  (y + (sy + 0.5) / samples) / size)
                    if c is not None:
                        hits.append(c)
            if not hits:
                row.append((0, 0, 0, 0))
                continue
            r, g, b = (round(sum(c[i] for c in hits) / len(hits)) for i in range(3))
            row.append((r, g, b, round(255 * len(hits) / (samples * samples))))
        rows.append(row)
    return rows


def write_png(path, size):
    image = Image.new("RGBA", (size, size))
    image.putdata([c for row in render_smooth(size, 4 if size >= 32 else 1) for c in row])
    image.save(path, "PNG", compress_level=9)


if __name__ == "__main__":
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    write_ico(os.path.join(top, "shufflo.ico"))
    os.makedirs(os.path.join(top, "icons"), exist_ok=True)
    write_svg(os.path.join(top, "icons", "shufflo.svg"))
    if "--png" in sys.argv:
        for s in sys.argv[sys.argv.index("--png") + 1:]:
            write_png(os.path.join(top, "icons", "shufflo-%s.png" % s), int(s))
