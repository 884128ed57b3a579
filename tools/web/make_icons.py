#!/usr/bin/env python3
"""Draws the browser build's home-screen icons (a red ball on a rope above a red pot)
into src/platform/web/page/icon-192.png and icon-512.png. Run again after a change."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.path.join(HERE, "..", "..", "src", "platform", "web", "page")


def write_png(path, size, pixels):
    raw = b"".join(b"\0" + bytes(pixels[y * size * 3:(y + 1) * size * 3]) for y in range(size))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def colour_at(u, v):
    """The picture on a unit square, (0, 0) top left; 4x4 supersampled by the caller."""
    sky = (24 + int(40 * v), 40 + int(60 * v), 88 + int(70 * v))
    # The pot: a trapezoid with a rim.
    if 0.70 <= v <= 0.90:
        half = 0.20 - (v - 0.70) * 0.25
        if abs(u - 0.5) <= half:
            return (150, 30, 30) if v > 0.74 else (210, 60, 50)
    # The rope from the top to the ball.
    if v < 0.40 and abs(u - 0.5) < 0.018:
        return (196, 160, 100)
    # The ball, lit from the upper left.
    d = math.hypot(u - 0.5, v - 0.48)
    if d < 0.15:
        light = max(0.0, 1.0 - math.hypot(u - 0.45, v - 0.43) / 0.17)
        return (min(255, 190 + int(65 * light)), int(30 + 150 * light ** 3), int(30 + 150 * light ** 3))
    return sky


def draw(size):
    pixels = []
    n = 4
    for y in range(size):
        for x in range(size):
            acc = [0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((x + (sx + 0.5) / n) / size, (y + (sy + 0.5) / n) / size)
                    for i in range(3):
                        acc[i] += c[i]
            pixels.extend(int(a / (n * n) + 0.5) for a in acc)
    return pixels


for size in (192, 512):
    write_png(os.path.join(PAGE, "icon-%d.png" % size), size, draw(size))
