#!/usr/bin/python3
"""Draws the application icon and writes every size the package and the window use.

Only the Python standard library: each pixel is the coverage of a few rounded shapes,
supersampled, so the small sizes stay crisp without an image library.

    native/icons/generate.py            # rewrites the files next to this script
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

BACKGROUND_TOP = (30, 41, 59)      # slate
BACKGROUND_BOTTOM = (15, 23, 42)   # darker slate
LETTER = (241, 245, 249)
ACCENT = (245, 158, 11)            # amber


def rounded_box(px, py, cx, cy, hw, hh, r):
    """Signed distance from a point to a rounded rectangle (negative inside)."""
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def circle(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


def shade(u, v):
    """Colour and alpha at a point of the unit square (0..1 in both directions)."""
    if rounded_box(u, v, 0.5, 0.5, 0.46, 0.46, 0.2) > 0:
        return None
    t = v
    bg = tuple(BACKGROUND_TOP[i] * (1 - t) + BACKGROUND_BOTTOM[i] * t for i in range(3))
    # An "H" of two posts and a bar, with a small amber disc resting on the bar like a pond.
    in_letter = (
        rounded_box(u, v, 0.33, 0.5, 0.065, 0.25, 0.05) <= 0
        or rounded_box(u, v, 0.67, 0.5, 0.065, 0.25, 0.05) <= 0
        or rounded_box(u, v, 0.5, 0.5, 0.2, 0.05, 0.04) <= 0
    )
    if in_letter:
        return LETTER
    if circle(u, v, 0.5, 0.34, 0.075) <= 0:
        return ACCENT
    return bg


def render(size):
    samples = 4 if size >= 64 else 6
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    u = (x + (sx + 0.5) / samples) / size
                    v = (y + (sy + 0.5) / samples) / size
                    c = shade(u, v)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            n = samples * samples
            a = acc[3] / n
            if acc[3]:
                rgb = [round(acc[i] / acc[3]) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [round(a * 255)])
        rows.append(bytes(row))
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    """Icon group with PNG-compressed images, 32 bits per pixel each."""
    count = len(images)
    out = struct.pack("<HHH", 0, 1, count)
    offset = 6 + 16 * count
    body = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def icns(images):
    kinds = {16: b"icp4", 32: b"icp5", 64: b"icp6", 128: b"ic07", 256: b"ic08", 512: b"ic09"}
    body = b"".join(kinds[s] + struct.pack(">I", len(d) + 8) + d for s, d in images if s in kinds)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    cache = {}

    def image(size):
        if size not in cache:
            cache[size] = png(render(size))
        return cache[size]

    outputs = {
        "32x32.png": image(32),
        "64x64.png": image(64),
        "128x128.png": image(128),
        "128x128@2x.png": image(256),
        "icon.ico": ico([(s, image(s)) for s in (16, 24, 32, 48, 64, 256)]),
        "icon.icns": icns([(s, image(s)) for s in (16, 32, 64, 128, 256)]),
    }
    for name, data in outputs.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
