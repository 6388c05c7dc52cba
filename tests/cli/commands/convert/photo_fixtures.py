#!/usr/bin/python3
"""Writes photo-like PNGs for the convert tests whose codecs split an image
among threads: smooth gradients with grain, 640x448 (several of JPEG XL's
256-pixel groups, of AV1's and HEVC's block rows), as photo.png (8-bit RGB),
photo-rgba.png (8-bit RGBA, the alpha a gradient of its own) and photo16.png
(16-bit RGB).

usage: photo_fixtures.py FOLDER
"""
import random
import struct
import sys
import zlib

WIDTH, HEIGHT = 640, 448


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(path, depth, colour_type, rows):
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, depth, colour_type, 0, 0, 0)
    data = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(data, 6)) +
                chunk(b"IEND", b""))


def pixels():
    """Rows of R, G, B, A in 0..1, the grain on the colour alone."""
    grain = random.Random(7)
    for y in range(HEIGHT):
        v = y / (HEIGHT - 1)
        row = []
        for x in range(WIDTH):
            u = x / (WIDTH - 1)
            noise = (grain.random() + grain.random() - 1) * 0.05
            row.append((0.15 + 0.7 * u + noise, 0.2 + 0.6 * v - noise, 0.9 - 0.25 * (u + v) + noise,
                        0.25 + 0.75 * (1 - u) * v))
        yield row


def main(folder):
    rgb8, rgba8, rgb16 = [], [], []
    for row in pixels():
        rgb8.append(bytes(min(255, max(0, int(s * 255 + 0.5))) for p in row for s in p[:3]))
        rgba8.append(bytes(min(255, max(0, int(s * 255 + 0.5))) for p in row for s in p))
        wide = [min(65535, max(0, int(s * 65535 + 0.5))) for p in row for s in p[:3]]
        rgb16.append(struct.pack(">%dH" % len(wide), *wide))
    png(folder + "/photo.png", 8, 2, rgb8)
    png(folder + "/photo-rgba.png", 8, 6, rgba8)
    png(folder + "/photo16.png", 16, 2, rgb16)


main(sys.argv[1])
