#!/usr/bin/env python3
"""Draws the program's icon: a note on a round blue disc.

The picture is defined on the unit square, so every size comes from the same
drawing. Writes resources/shufflo.ico (one 16 x 16, 256-colour image, the
Windows icon resource 1) and, with --png SIZE..., resources/icons/shufflo-SIZE.png
(the Linux desktop icons, installed into the hicolor theme at each size).
Run it again after changing the drawing and commit what it writes:

    tools/draw_icon.py --png 16 22 24 32 48 64 128 256
"""
import math
import os
import struct
import sys
import zlib

TRANSPARENT = None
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
    size = 16
    rows = render(size)
    palette = [(0, 0, 0), DISC, RIM, NOTE] + [(0, 0, 0)] * 252
    index = {c: i for i, c in enumerate(palette[:4])}
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    pal = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in palette)
    xor = b""
    mask = b""
    for row in reversed(rows):  # bottom row first
        xor += bytes(index[c] if c is not None else 0 for c in row)
        bits = 0
        for x, c in enumerate(row):
            if c is None:
                bits |= 1 << (15 - x)
        mask += struct.pack(">H", bits) + b"\0\0"  # rows padded to 32 bits
    image = header + pal + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack(
        "<BBBBHHII", size, size, 0, 0, 1, 8, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(directory + image)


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
    raw = b""
    for row in render_smooth(size, 4 if size >= 32 else 1):
        raw += b"\0" + b"".join(bytes(c) for c in row)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    write_ico(os.path.join(top, "shufflo.ico"))
    if "--png" in sys.argv:
        os.makedirs(os.path.join(top, "icons"), exist_ok=True)
        for s in sys.argv[sys.argv.index("--png") + 1:]:
            write_png(os.path.join(top, "icons", "shufflo-%s.png" % s), int(s))
