#!/usr/bin/python3
"""Draws the program's icon: a note on a round blue disc.

The picture is defined on the unit square, so every size comes from the same
drawing. Writes resources/shufflo.ico (one 16 x 16, 256-colour image, the
Windows icon resource 1) and, with --png SIZE..., resources/icons/shufflo-SIZE.png
(the Linux desktop icons, installed into the hicolor theme at each size).
Writes them with Pillow (Debian's python3-pil, hence Debian's own interpreter)
and ImageMagick's convert. Run it again after changing the drawing and commit
what it writes:

    tools/draw_icon.py --png 16 22 24 32 48 64 128 256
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


def colour_at(u, v):
    """Colour of the picture at (u, v), both in 0..1, v growing downwards."""
    dx, dy = u - 0.5, v - 0.5
    r = math.hypot(dx, dy)
    if r > 0.49:
        return TRANSPARENT
    # The note: a head low left, a stem up its right side, a flag to the right.
    head = ((u - 0.42) / 0.15) ** 2 + ((v - 0.68) / 0.11) ** 2 <= 1.0
    stem = 0.52 <= u <= 0.60 and 0.22 <= v <= 0.68
    flag = 0.56 <= u <= 0.76 and 0.22 <= v <= 0.36 and (v - 0.22) <= 0.14 * (u - 0.56) / 0.2 + 0.06
    if head or stem or flag:
        return NOTE
    if r > 0.42:
        return RIM
    return DISC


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
    if "--png" in sys.argv:
        os.makedirs(os.path.join(top, "icons"), exist_ok=True)
        for s in sys.argv[sys.argv.index("--png") + 1:]:
            write_png(os.path.join(top, "icons", "shufflo-%s.png" % s), int(s))
