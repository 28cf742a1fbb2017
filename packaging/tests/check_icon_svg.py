#!/usr/bin/python3
"""Checks that the scalable icon shows what the PNG icons show.

    check_icon_svg.py ICONS_FOLDER

tools/draw_icon.py writes shufflo.svg and shufflo-SIZE.png from one drawing; a
change to one that misses the other would give the desktop two different icons.
Renders the SVG with rsvg-convert (the renderer behind GNOME's and GTK's icons)
at every PNG size from 32 up, where the PNGs are smoothed as a renderer smooths,
and compares them pixel by pixel, colours weighted by their opacity: on average
they may differ by little more than rounding, and no pixel by a quarter of the
range. Below 32 the PNGs keep hard edges on purpose and are left out.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

MEAN_LIMIT = 3.0
PIXEL_LIMIT = 64


def weighted(pixel):
    return tuple(channel * pixel[3] / 255 for channel in pixel[:3]) + (pixel[3],)


def compare(svg, png, size, scratch):
    rendered = os.path.join(scratch, "%d.png" % size)
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", rendered, svg], check=True)
    ours = [weighted(p) for p in Image.open(rendered).convert("RGBA").getdata()]
    theirs = [weighted(p) for p in Image.open(png).convert("RGBA").getdata()]
    if len(ours) != len(theirs):
        return "rendered %d pixels against the PNG's %d" % (len(ours), len(theirs))
    differences = [max(abs(a - b) for a, b in zip(p, q)) for p, q in zip(ours, theirs)]
    mean = sum(differences) / len(differences)
    worst = max(differences)
    if mean > MEAN_LIMIT or worst > PIXEL_LIMIT:
        return "mean difference %.2f (at most %.1f), largest %.0f (at most %d)" % (
            mean, MEAN_LIMIT, worst, PIXEL_LIMIT)
    return None


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_icon_svg.py ICONS_FOLDER")
    folder = sys.argv[1]
    svg = os.path.join(folder, "shufflo.svg")
    if not os.path.isfile(svg):
        sys.exit("FAIL  no %s" % svg)
    if not shutil.which("rsvg-convert"):
        sys.exit("FAIL  rsvg-convert is not installed (librsvg2-bin)")
    pngs = {}
    for path in glob.glob(os.path.join(folder, "shufflo-*.png")):
        match = re.search(r"shufflo-(\d+)\.png$", path)
        if match and int(match.group(1)) >= 32:
            pngs[int(match.group(1))] = path
    if not pngs:
        sys.exit("FAIL  no shufflo-SIZE.png of 32 pixels or more in %s" % folder)
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        for size in sorted(pngs):
            problem = compare(svg, pngs[size], size, scratch)
            print("%s  shufflo.svg at %d x %d matches shufflo-%d.png%s" % (
                "FAIL" if problem else "ok  ", size, size, size, ": " + problem if problem else ""))
            failures += bool(problem)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
