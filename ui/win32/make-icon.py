#!/usr/bin/env python3
"""Draws the window's icon, tarn2lumora.ico, beside this script: the shapes
of data/tarn2lumora.svg (a database drum, an arrow, a text page on a blue
rounded square), without their outlines, at 16, 32 and 48 pixels, as 32-bit
images with an alpha channel. Run it again after changing the drawing; the
build uses the .ico as committed.

    python3 ui/win32/make-icon.py
"""
import os
import struct

BLUE = (0x24, 0x49, 0x6B)
DRUM = (0x9F, 0xD0, 0xF5)
ARROW = (0xF5, 0xC5, 0x42)
PAGE = (0xFF, 0xFF, 0xFF)
INK = (0x0F, 0x24, 0x38)


def in_rounded_square(x, y):
    r = 12.0
    cx = min(max(x, r), 64 - r)
    cy = min(max(y, r), 64 - r)
    return 0 <= x <= 64 and 0 <= y <= 64 and (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def in_polygon(x, y, points):
    inside = False
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


ARROW_SHAPE = [(28, 30), (35, 30), (35, 25), (42, 33), (35, 41), (35, 36), (28, 36)]
PAGE_SHAPE = [(44, 12), (55, 12), (60, 17), (60, 52), (44, 52)]
PAGE_LINES = [(22, 56), (28, 57), (34, 54), (40, 57), (46, 53)]  # y, right end; from x 47


def colour_at(x, y):
    """The drawing's colour at (x, y) in the 64-unit square, or None."""
    if not in_rounded_square(x, y):
        return None
    if in_polygon(x, y, PAGE_SHAPE):
        for line_y, right in PAGE_LINES:
            if abs(y - line_y) <= 1 and 47 <= x <= right:
                return BLUE
        return PAGE
    if in_polygon(x, y, ARROW_SHAPE):
        return ARROW
    if in_ellipse(x, y, 16, 16, 10, 4):
        return DRUM
    if 6 <= x <= 26 and 16 <= y <= 40 or in_ellipse(x, y, 16, 40, 10, 4):
        # The drum's rings, as the drawing's two arcs.
        for ring in (24, 32):
            if (y > ring and in_ellipse(x, y, 16, ring, 10, 4.8)
                    and not in_ellipse(x, y, 16, ring, 10, 4)):
                return INK
        return DRUM
    return BLUE


def image(size):
    """A BITMAPINFOHEADER, the pixels bottom row first in BGRA, and the mask."""
    samples = 4
    pixels = bytearray()
    for row in reversed(range(size)):
        for column in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (column + (sx + 0.5) / samples) * 64 / size
                    y = (row + (sy + 0.5) / samples) * 64 / size
                    c = colour_at(x, y)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            n = samples * samples
            if a:
                pixels += bytes((b // a, g // a, r // a, 255 * a // n))
            else:
                pixels += bytes(4)
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0,
                         len(pixels) + mask_row * size, 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask_row * size)


def main():
    sizes = (16, 32, 48)
    images = [image(size) for size in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b''.join(images)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'tarn2lumora.ico')
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
