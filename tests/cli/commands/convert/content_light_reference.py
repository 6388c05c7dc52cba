"""The content light level (CTA-861.3) of an HDR PNG, computed here from its
decoded samples, independently of the tool: the PNG is decoded with zlib
and numpy, each sample taken back to display light by ITU-R BT.2100 (PQ's
EOTF of SMPTE ST 2084; HLG's inverse OETF and its OOTF on the nominal
1000 cd/m^2 display, system gamma 1.2, the BT.2020 luminance weights), and
MaxCLL is the brightest channel of any pixel, MaxFALL the average over the
pixels of each one's brightest channel.

    content_light_reference.py FILE.png pq|hlg [BITS]

BITS: the samples stand for codes of that many bits in their top bits (as
heif-convert writes a 10-bit HEIF into a 16-bit PNG); 16 by default.
Prints MaxCLL and MaxFALL in cd/m^2.
"""
import struct
import sys
import zlib

import numpy as np

M1, M2 = 2610 / 16384, 2523 / 4096 * 128
C1, C2, C3 = 3424 / 4096, 2413 / 4096 * 32, 2392 / 4096 * 32
A = 0.17883277
B = 1 - 4 * A
C = 0.5 - A * np.log(4 * A)
LUMA = np.array([0.2627, 0.6780, 0.0593])


def unfilter(kind, row, prev, bpp):
    if kind == 0:
        return row
    if kind == 1:
        return (np.cumsum(row.reshape(-1, bpp), axis=0) & 255).reshape(-1)
    if kind == 2:
        return (row + prev) & 255
    cur = row.copy()
    for x in range(len(row)):
        a = int(cur[x - bpp]) if x >= bpp else 0
        b = int(prev[x])
        c = int(prev[x - bpp]) if x >= bpp else 0
        if kind == 3:
            p = (a + b) >> 1
        else:
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
        cur[x] = (int(cur[x]) + p) & 255
    return cur


def read_png16(path):
    data = open(path, "rb").read()
    at, idat, header = 8, b"", None
    while at < len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 16 and colour in (2, 6) and interlace == 0, "a 16-bit RGB(A) PNG"
    bpp = 6 if colour == 2 else 8
    raw = np.frombuffer(zlib.decompress(idat), np.uint8).reshape(height, 1 + width * bpp).astype(np.int64)
    rows, prev = [], np.zeros(width * bpp, np.int64)
    for y in range(height):
        prev = unfilter(int(raw[y, 0]), raw[y, 1:], prev, bpp)
        rows.append(prev)
    pixels = np.array(rows).reshape(height, width, bpp // 2, 2)
    return (pixels[..., 0] * 256 + pixels[..., 1])[..., :3]


def display_light(signal, transfer):
    if transfer == "pq":
        p = signal ** (1 / M2)
        return 10000 * (np.maximum(p - C1, 0) / (C2 - C3 * p)) ** (1 / M1)
    scene = np.where(signal <= 0.5, signal * signal / 3, (np.exp((signal - C) / A) + B) / 12)
    ys = scene @ LUMA
    gain = np.where(ys > 0, 1000 * np.maximum(ys, 1e-300) ** 0.2, 0.0)
    return scene * gain[..., None]


def main(path, transfer, bits=16):
    codes = read_png16(path) >> (16 - bits)
    light = display_light(codes / float((1 << bits) - 1), transfer)
    brightest = light.max(axis=-1)
    print("%.4f %.4f" % (brightest.max(), brightest.mean()))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 16)
