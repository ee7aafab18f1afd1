#!/usr/bin/env python3
"""Writes src/assets/images/morvane.png, the default logo of the interface (786 x 250 pixels).

The picture is a lens emblem beside the word MORVANE in block capitals, light on a transparent
ground so that it reads on the side menu in both themes. Shapes are filled on a 4 x 4
supersampled mask and averaged down; the output is deterministic. Run the script again after
changing the picture and commit both files.
"""
import os
import struct
import zlib

WIDTH, HEIGHT = 786, 250
SAMPLES = 4

WORD_COLOUR = (236, 240, 244)
RING_COLOUR = (236, 240, 244)
CENTRE_COLOUR = (209, 155, 61)

GLYPHS = {
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
}
WORD = "MORVANE"


class Mask:
    """A coverage mask at SAMPLES times the picture's resolution."""

    def __init__(self):
        self.width = WIDTH * SAMPLES
        self.height = HEIGHT * SAMPLES
        self.rows = [bytearray(self.width) for _ in range(self.height)]

    def fill_rect(self, x0, y0, x1, y1):
        x0, x1 = round(x0 * SAMPLES), round(x1 * SAMPLES)
        for y in range(round(y0 * SAMPLES), round(y1 * SAMPLES)):
            self.rows[y][x0:x1] = b"\x01" * (x1 - x0)

    def fill_ring(self, cx, cy, outer, inner):
        """A disc of radius `outer` with a hole of radius `inner` (0 for a full disc)."""
        cx, cy, outer, inner = (v * SAMPLES for v in (cx, cy, outer, inner))
        for y in range(int(cy - outer), int(cy + outer) + 1):
            dy = y + 0.5 - cy
            if abs(dy) > outer:
                continue
            half_outer = (outer ** 2 - dy ** 2) ** 0.5
            spans = [(cx - half_outer, cx + half_outer)]
            if abs(dy) < inner:
                half_inner = (inner ** 2 - dy ** 2) ** 0.5
                spans = [(cx - half_outer, cx - half_inner), (cx + half_inner, cx + half_outer)]
            for a, b in spans:
                a, b = round(a), round(b)
                self.rows[y][a:b] = b"\x01" * (b - a)

    def coverage(self, px, py):
        total = 0
        for row in self.rows[py * SAMPLES:(py + 1) * SAMPLES]:
            total += sum(row[px * SAMPLES:(px + 1) * SAMPLES])
        return total / (SAMPLES * SAMPLES)


def draw_word(mask, left, top, cell):
    x = left
    for letter in WORD:
        for row, bits in enumerate(GLYPHS[letter]):
            for column, bit in enumerate(bits):
                if bit == "1":
                    mask.fill_rect(x + column * cell, top + row * cell,
                                   x + (column + 1) * cell, top + (row + 1) * cell)
        x += 6 * cell


def layers():
    """(colour, mask) pairs, painted in order."""
    word = Mask()
    draw_word(word, left=264, top=83, cell=12)
    ring = Mask()
    ring.fill_ring(125, 125, outer=100, inner=76)
    centre = Mask()
    centre.fill_ring(125, 125, outer=42, inner=0)
    return [(WORD_COLOUR, word), (RING_COLOUR, ring), (CENTRE_COLOUR, centre)]


def rgba_rows():
    painted = layers()
    for py in range(HEIGHT):
        row = bytearray()
        for px in range(WIDTH):
            pixel = (0, 0, 0, 0)
            for colour, mask in painted:
                alpha = mask.coverage(px, py)
                if alpha:
                    pixel = (*colour, round(255 * alpha))
            row += bytes(pixel)
        yield bytes(row)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_bytes():
    raw = b"".join(b"\x00" + row for row in rgba_rows())
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "..", "src", "assets", "images", "morvane.png")
    with open(path, "wb") as output:
        output.write(png_bytes())


if __name__ == "__main__":
    main()
