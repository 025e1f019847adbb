#!/usr/bin/env python3
"""Draws the configurator's logo (81 x 81 PNG): two nodes joined by a link, with radio waves
over the right node, on a rounded dark-blue square. Standard library only. A second argument
draws the same picture at another size (the desktop icons).

Usage: python3 draw_logo.py logo.png [size]
"""
import math
import struct
import sys
import zlib

SIZE = 81
SAMPLES = 4  # supersampling per axis, for smooth edges

BACKGROUND = (31, 78, 121)
FOREGROUND = (255, 255, 255)
ACCENT = (242, 169, 0)


def rounded_square(x, y, margin=1.0, radius=14.0):
    lo, hi = margin, SIZE - margin
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return math.hypot(x - cx, y - cy) <= radius and lo <= x <= hi and lo <= y <= hi


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def colour_at(x, y):
    if not rounded_square(x, y):
        return None
    left, right, level = (22.0, 50.0), (59.0, 50.0), 50.0
    # The link between the nodes.
    if segment_distance(x, y, left[0], level, right[0], level) <= 3.0:
        return FOREGROUND
    # The nodes.
    if math.hypot(x - left[0], y - left[1]) <= 9.0:
        return FOREGROUND
    if math.hypot(x - right[0], y - right[1]) <= 9.0:
        return ACCENT
    # Radio waves above the right node: arcs of 45 degrees either side of straight up.
    r = math.hypot(x - right[0], y - right[1])
    angle = math.degrees(math.atan2(right[1] - y, x - right[0]))
    if 45.0 <= angle <= 135.0:
        for radius in (15.0, 23.0, 31.0):
            if abs(r - radius) <= 2.0:
                return ACCENT
    return BACKGROUND


def render(size=SIZE):
    scale = SIZE / size
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter type: none
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) * scale, (py + (sy + 0.5) / SAMPLES) * scale)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            n = acc[3]
            if n == 0:
                row += bytes([0, 0, 0, 0])
            else:
                row += bytes([acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // (SAMPLES * SAMPLES)])
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "logo.png"
    size = int(sys.argv[2]) if len(sys.argv) > 2 else SIZE
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(render(size), 9)) + chunk(
        b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
