#!/usr/bin/python3
"""Writes the image files that the convert tests read, as other programs make
them: Pillow's TIFF, PNG and JPEG writers, and an Adam7-interlaced PNG
(which Pillow does not write) put together here chunk by chunk.

usage: pillow_fixtures.py FOLDER PATTERN.ppm
"""
import struct
import sys
import zlib

from PIL import Image

folder, pattern = sys.argv[1], sys.argv[2]
rgb = Image.open(pattern).convert("RGB")
width, height = rgb.size


def interlaced_png(image, path):
    """An 8-bit RGB PNG in Adam7 order, every pass's rows unfiltered."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    pixels = image.tobytes()
    data = bytearray()
    for x0, y0, dx, dy in passes:
        count = len(range(x0, width, dx))
        if count == 0:
            continue
        for y in range(y0, height, dy):
            row = pixels[y * width * 3:(y + 1) * width * 3]
            picked = bytearray(count * 3)
            for c in range(3):
                picked[c::3] = row[x0 * 3 + c::dx * 3]
            data += b"\x00" + picked

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 1)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(data))) +
                chunk(b"IEND", b""))


rgb.save(folder + "/pil-rgb8.tif", compression="tiff_deflate")
rgba = rgb.copy()
rgba.putalpha(Image.linear_gradient("L").resize((width, height)))
rgba.save(folder + "/pil-rgba.png")
rgb.convert("L").save(folder + "/pil-gray.png")
rgb.save(folder + "/pil-444.jpg", quality=90, subsampling=0)
rgb.save(folder + "/pil-progressive.jpg", quality=85, subsampling=2, progressive=True)
interlaced_png(rgb, folder + "/adam7.png")
