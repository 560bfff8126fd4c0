#!/usr/bin/env python3
"""Writes the sample map's sources, types.png and decorations.png beside this script:
600 x 600 grids (image row = grid_y, column = grid_x) that `gcpack terrain` cuts into the
block files the client reads. Deterministic: the same files every run.

Terrain types: 1 water, 2 grass, 3 forest, 4 mountain. Decoration codes: forests carry a
single decoration (0x1001 or 0x1002), mountains a linked decoration of kind 3 whose quarter
variants (0-1) follow the grid, everything else none.
"""
import math
import os
import struct
import zlib

SIDE = 600


def png(path, rows, depth):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIDE, SIDE, depth, 0, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def terrain(x, y):
    river = abs(y - 300 - 60 * math.sin(x / 45.0)) < 6
    if river:
        return 1
    height = math.sin(x / 37.0) * math.cos(y / 53.0) + 0.5 * math.sin((x + y) / 23.0)
    if height > 0.9:
        return 4
    if height > 0.35:
        return 3
    return 2


def decoration(x, y, kind):
    if kind == 3:
        return 0x1001 + (x + y) % 2
    if kind == 4:
        variants = [(x + q) % 2 for q in range(4)]
        return 0x3000 | variants[0] | variants[1] << 3 | variants[2] << 6 | variants[3] << 9
    return 0


def main():
    out = os.path.dirname(os.path.abspath(__file__))
    types, codes = [], []
    for y in range(SIDE):
        kinds = [terrain(x, y) for x in range(SIDE)]
        types.append(bytes(kinds))
        codes.append(b"".join(struct.pack(">H", decoration(x, y, k)) for x, k in enumerate(kinds)))
    png(os.path.join(out, "types.png"), types, 8)
    png(os.path.join(out, "decorations.png"), codes, 16)


if __name__ == "__main__":
    main()
