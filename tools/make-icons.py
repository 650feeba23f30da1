#!/usr/bin/env python3
"""Draws the bundle's icons: a vane (a filled circle with a pointer) in the
brand colour, as multi-size .ico files and a .png. Run it from the repository
root to regenerate bundle/Resources/views/assets/."""
import math
import struct
import zlib

ASSETS = "bundle/Resources/views/assets/"


def draw(size, fg, bg=None):
    """Returns rows of RGBA tuples, top row first."""
    rows = []
    c = (size - 1) / 2
    r = size * 0.44
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x - c, y - c
            d = math.hypot(dx, dy)
            inside = d <= r
            # A pointer: a wedge from the centre towards the upper right.
            ang = math.atan2(-dy, dx)
            pointer = d <= r * 0.8 and abs(ang - math.pi / 4) < 0.35 and d > r * 0.15
            if inside and pointer:
                row.append((255, 255, 255, 255))
            elif inside:
                row.append(fg + (255,))
            else:
                row.append(bg + (255,) if bg else (0, 0, 0, 0))
        rows.append(row)
    return rows


def bmp_entry(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = b"\0" * (mask_row * size)
    return header + pixels + mask


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for rows in images:
        blob = bmp_entry(rows)
        size = len(rows)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b"".join(blobs)


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


BRAND = (38, 110, 196)
DARK = (32, 32, 36)
LIGHT = (236, 236, 240)

with open(ASSETS + "icon.ico", "wb") as f:
    f.write(ico([draw(s, BRAND) for s in (16, 32, 48)]))
with open(ASSETS + "tray.ico", "wb") as f:  # for a dark taskbar
    f.write(ico([draw(s, LIGHT) for s in (16, 32)]))
with open(ASSETS + "tray-light.ico", "wb") as f:  # for a light taskbar
    f.write(ico([draw(s, DARK) for s in (16, 32)]))
with open(ASSETS + "notify.png", "wb") as f:
    f.write(png(draw(64, BRAND)))
