#!/usr/bin/env python3
"""Writes favicon.ico beside this script: one 32 x 32 image at 32 bits per pixel.

The picture is a lens: a light ring and a warm centre on a rounded blue tile, drawn with
4 x 4 supersampling so that the edges are smooth. The output is deterministic; run the script
again after changing the picture and commit both files.
"""
import os
import struct

SIZE = 32
SAMPLES = 4

TILE = (46, 110, 170)
TILE_EDGE = (30, 80, 130)
RING = (240, 244, 248)
CENTRE = (209, 155, 61)


def inside_rounded_square(x, y, radius=6.0):
    cx = min(max(x, radius), SIZE - radius)
    cy = min(max(y, radius), SIZE - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y):
    """Colour (r, g, b) or None (transparent) of the point (x, y), origin at the top left."""
    if not inside_rounded_square(x, y):
        return None
    d2 = (x - SIZE / 2) ** 2 + (y - SIZE / 2) ** 2
    if 9.0 ** 2 <= d2 <= 12.0 ** 2:
        return RING
    if d2 <= 5.0 ** 2:
        return CENTRE
    # A slight vertical shade keeps the tile from looking flat.
    t = y / SIZE
    return tuple(round(a + (b - a) * t) for a, b in zip(TILE, TILE_EDGE))


def pixel(px, py):
    """Averaged, non-premultiplied (b, g, r, a) of one pixel."""
    total = [0, 0, 0]
    covered = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            colour = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            if colour is not None:
                covered += 1
                for i in range(3):
                    total[i] += colour[i]
    if covered == 0:
        return (0, 0, 0, 0)
    r, g, b = (round(c / covered) for c in total)
    return (b, g, r, round(255 * covered / (SAMPLES * SAMPLES)))


def icon_bytes():
    # Bitmap rows run from the bottom up; the AND mask is all zero since the alpha channel rules.
    xor_bitmap = b"".join(bytes(pixel(x, y)) for y in reversed(range(SIZE)) for x in range(SIZE))
    and_mask = bytes((SIZE + 31) // 32 * 4 * SIZE)
    info_header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0,
                              len(xor_bitmap) + len(and_mask), 0, 0, 0, 0)
    image = info_header + xor_bitmap + and_mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return header + entry + image


def main():
    data = icon_bytes()
    assert len(data) == 4286, len(data)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "favicon.ico")
    with open(path, "wb") as output:
        output.write(data)


if __name__ == "__main__":
    main()
