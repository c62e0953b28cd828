#!/usr/bin/env python3
"""Makes the sample design garden.pcd: three flowers on stems with leaves,
a satin border and the word GARDEN in running stitch, in eight colors.

    python3 examples/make-garden.py > examples/garden.pcd
    python3 examples/make-garden.py --all build/stichel-svg

The first writes the design to standard output. The second writes
garden.pcd, its picture garden.svg (drawn by the stichel-svg given) and
garden.png (garden.svg rendered by rsvg-convert) beside this script.

Everything is computed from fixed numbers with exact rounding, so the
bytes are the same on every run. Coordinates are in design units with y
growing upward; the first stitch of each part after a move is of kind 2,
so that the moves are drawn apart from the thread.
"""

import math
import os
import struct
import subprocess
import sys

COLORS = [  # red, green, blue
    (30, 90, 45),     # 0 border
    (70, 150, 60),    # 1 stems and leaves
    (200, 30, 50),    # 2 red petals
    (240, 120, 170),  # 3 pink petals
    (255, 255, 255),  # 4 white petals
    (255, 238, 140),  # 5 pale yellow centers
    (200, 110, 25),   # 6 orange center
    (35, 45, 115),    # 7 lettering
]


class Design:
    def __init__(self):
        self.records = []  # (x, y, kind) or ("color", number)
        self.stitches = 0

    def color(self, number):
        self.records.append(("color", number))

    def stitch(self, x, y, kind=0):
        self.records.append((x, y, kind))
        self.stitches += 1

    def part(self, points):
        """A part reached by a move: its first stitch is of kind 2."""
        for index, (x, y) in enumerate(points):
            self.stitch(x, y, 2 if index == 0 else 0)

    def bytes(self, bmp_name, remark):
        out = bytearray(struct.pack("<BBH", 50, 1, len(COLORS)))
        for red, green, blue in COLORS:
            out += struct.pack("<BBBB", blue, green, red, 0)
        out += struct.pack("<H", self.stitches)
        for record in self.records:
            if record[0] == "color":
                out += struct.pack("<BHBBHBB", record[1], 0, 0, 0, 0, 0, 3)
            else:
                x, y, kind = record
                xw, xf = units(x)
                yw, yf = units(y)
                out += struct.pack("<BHBBHBB", xf, xw, 0, yf, yw, 0, kind)
        name = bmp_name.encode("ascii")
        out += name + b"\0" * (13 - len(name))
        return bytes(out + remark.encode("utf-8"))


def units(value):
    """A coordinate as its whole part and its fraction in 1/256."""
    in_256ths = math.floor(value * 256 + 0.5)
    return in_256ths // 256, in_256ths % 256


def run_stitches(path, length):
    """Running stitches along a polyline, about `length` apart."""
    points = [path[0]]
    for (x0, y0), (x1, y1) in zip(path, path[1:]):
        count = max(1, math.ceil(math.hypot(x1 - x0, y1 - y0) / length))
        for step in range(1, count + 1):
            t = step / count
            points.append((x0 + (x1 - x0) * t, y0 + (y1 - y0) * t))
    return points


def satin(axis_start, angle, length, width, step, shape):
    """Satin stitches across a shape laid along an axis: `shape(t)` is the
    half width, as a share of `width`, at t from 0 to 1 along it."""
    ax, ay = math.cos(angle), math.sin(angle)
    nx, ny = -ay, ax
    count = max(2, math.ceil(length / step))
    points = []
    for i in range(count + 1):
        t = i / count
        half = width / 2 * shape(t)
        side = 1 if i % 2 == 0 else -1
        cx, cy = axis_start[0] + ax * length * t, axis_start[1] + ay * length * t
        points.append((cx + nx * half * side, cy + ny * half * side))
    return points


def petal_shape(t):
    return math.sin(math.pi * t) ** 0.7


def leaf_shape(t):
    return math.sin(math.pi * t) ** 1.2


def curve(p0, p1, p2, pieces):
    """A quadratic curve from p0 to p2 pulled toward p1."""
    points = []
    for i in range(pieces + 1):
        t = i / pieces
        a, b, c = (1 - t) ** 2, 2 * t * (1 - t), t * t
        points.append((a * p0[0] + b * p1[0] + c * p2[0], a * p0[1] + b * p1[1] + c * p2[1]))
    return points


def border(design):
    """A satin band around the design, 4 units wide."""
    left, bottom, right, top = 6.0, 6.0, 294.0, 206.0
    corners = [(left, bottom), (right, bottom), (right, top), (left, top), (left, bottom)]
    points = []
    for (x0, y0), (x1, y1) in zip(corners, corners[1:]):
        length = math.hypot(x1 - x0, y1 - y0)
        angle = math.atan2(y1 - y0, x1 - x0)
        side = satin((x0, y0), angle, length, 4.0, 0.9, lambda t: 1.0)
        points += side if not points else side[1:]
    design.part(points)


FLOWERS = [  # center, petals, petal color, center color, petal length
    ((82.0, 128.0), 6, 2, 5, 26.0),
    ((152.0, 150.0), 7, 3, 5, 28.0),
    ((222.0, 122.0), 12, 4, 6, 24.0),
]


def stems_and_leaves(design):
    for (cx, cy), _, _, _, _ in FLOWERS:
        ground = (cx + (150.0 - cx) * 0.25, 56.0)
        stem = curve(ground, (cx + (ground[0] - cx) * 0.2 - 8.0, (cy + ground[1]) / 2), (cx, cy - 6.0), 12)
        design.part(run_stitches(stem, 2.0))
        # Back down beside it, for a stem of two threads.
        design.part(run_stitches([(x + 0.6, y) for x, y in reversed(stem)], 2.0))
        for at, angle in ((0.3, math.radians(30)), (0.55, math.radians(150))):
            base = stem[round(at * (len(stem) - 1))]
            design.part(satin(base, angle, 22.0, 9.0, 0.5, leaf_shape))


def petals(design, center, count, length):
    for i in range(count):
        angle = math.pi / 2 + 2 * math.pi * i / count
        start = (center[0] + 6.0 * math.cos(angle), center[1] + 6.0 * math.sin(angle))
        design.part(satin(start, angle, length, 2 * math.pi * 8.0 / count * 0.9 + 4.0, 0.45,
                          petal_shape))


def flower_center(design, center, radius):
    points = []
    rows = math.ceil(2 * radius / 0.45)
    for i in range(rows + 1):
        y = -radius + 2 * radius * i / rows
        half = math.sqrt(max(0.0, radius * radius - y * y))
        side = 1 if i % 2 == 0 else -1
        points.append((center[0] + half * side, center[1] + y))
    design.part(points)


# A single-stroke alphabet on a grid 16 wide and 24 high: each letter is
# strokes, each stroke a polyline; arcs are drawn as many short pieces.
def arc(cx, cy, rx, ry, start_degrees, end_degrees, pieces=16):
    return [
        (cx + rx * math.cos(math.radians(a)), cy + ry * math.sin(math.radians(a)))
        for a in (start_degrees + (end_degrees - start_degrees) * i / pieces for i in range(pieces + 1))
    ]


LETTERS = {
    "G": [arc(8, 12, 8, 12, 40, 340, 24) + [(16, 10), (9, 10)]],
    "A": [[(0, 0), (8, 24), (16, 0)], [(3, 9), (13, 9)]],
    "R": [[(0, 0), (0, 24), (9, 24)] + arc(9, 18, 6, 6, 90, -90, 10) + [(0, 12)], [(8, 12), (16, 0)]],
    "D": [[(0, 0), (0, 24), (5, 24)] + arc(5, 12, 11, 12, 90, -90, 20) + [(0, 0)]],
    "E": [[(15, 24), (0, 24), (0, 0), (16, 0)], [(0, 12), (12, 12)]],
    "N": [[(0, 0), (0, 24), (16, 0), (16, 24)]],
}


def lettering(design, word, left, bottom, scale, spacing):
    x = left
    for letter in word:
        for stroke in LETTERS[letter]:
            placed = [(x + px * scale, bottom + py * scale) for px, py in stroke]
            design.part(run_stitches(placed, 1.6))
        x += (16 + spacing) * scale


def garden():
    design = Design()
    design.color(0)
    border(design)
    design.color(1)
    stems_and_leaves(design)
    for center, count, petal_color, _, length in FLOWERS:
        design.color(petal_color)
        petals(design, center, count, length)
    for center, _, _, center_color, _ in FLOWERS:
        design.color(center_color)
        flower_center(design, center, 7.0)
    design.color(7)
    lettering(design, "GARDEN", 72.0, 18.0, 1.15, 7.0)
    assert design.stitches <= 65535
    return design.bytes(
        "GARDEN.BMP",
        "Three flowers, a border and lettering in eight colors.\n"
        "Sample design of the Stichel sources, made by examples/make-garden.py.")


def main(arguments):
    if not arguments:
        sys.stdout.buffer.write(garden())
        return 0
    if len(arguments) != 2 or arguments[0] != "--all":
        print("usage: make-garden.py [--all STICHEL-SVG]", file=sys.stderr)
        return 1
    here = os.path.dirname(os.path.abspath(__file__))
    pcd, svg, png = (os.path.join(here, "garden." + ext) for ext in ("pcd", "svg", "png"))
    with open(pcd, "wb") as out:
        out.write(garden())
    with open(svg, "wb") as out:
        subprocess.run([arguments[1], pcd], stdout=out, check=True)
    subprocess.run(["rsvg-convert", "--output", png, svg], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
