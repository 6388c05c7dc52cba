"""HDR fixtures and what ITU-R BT.2100 says they become, computed here from
the Recommendations' own formulas and published numbers, independently of
the tool: the PQ EOTF of SMPTE ST 2084, the HLG OETF and its OOTF on the
nominal 1000 cd/m^2 display (system gamma 1.2, the BT.2020 luminance
weights 0.2627, 0.6780, 0.0593), the BT.709-to-BT.2020 matrix of ITU-R
BT.2087, and the SDR white at BT.2408's 203 cd/m^2.

    hdr_reference.py OUTDIR

sdr16.png  16-bit sRGB colours (untagged: sRGB)
pq16.png   16-bit BT.2020 PQ colours (cICP 9/16/0/1), all within what HLG
           holds (1000 cd/m^2, and no channel above HLG signal 1, which a
           saturated blue of 600 cd/m^2 already passes)
hlg16.png  16-bit BT.2020 HLG colours (cICP 9/18/0/1)
ramp16.png a 16-bit sRGB picture of 640 x 320, many bands of the tool's
           pipeline
expected.txt  one line per pixel: case, index, and the 16-bit R, G, B the
           conversion of the case gives: sdr-to-pq, sdr-to-hlg (sdr16.png
           into BT.2100 PQ and HLG), pq-to-hlg, hlg-to-pq
"""
import math
import struct
import sys
import zlib

WHITE = 203.0
LW = 1000.0
GAMMA = 1.2
LUMA = (0.2627, 0.6780, 0.0593)
BT709_TO_BT2020 = ((0.6274, 0.3293, 0.0433), (0.0691, 0.9195, 0.0114), (0.0164, 0.0880, 0.8956))
M1, M2 = 2610 / 16384, 2523 / 4096 * 128
C1, C2, C3 = 3424 / 4096, 2413 / 4096 * 32, 2392 / 4096 * 32
A = 0.17883277
B = 1 - 4 * A
C = 0.5 - A * math.log(4 * A)


def srgb_decode(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def pq_encode(nits):
    y = (max(0.0, min(nits, 10000.0)) / 10000) ** M1
    return ((C1 + C2 * y) / (1 + C3 * y)) ** M2


def pq_decode(e):
    p = e ** (1 / M2)
    return 10000 * (max(p - C1, 0) / (C2 - C3 * p)) ** (1 / M1)


def hlg_oetf(e):
    return math.sqrt(3 * e) if e <= 1 / 12 else A * math.log(12 * e - B) + C


def hlg_inverse_oetf(v):
    return v * v / 3 if v <= 0.5 else (math.exp((v - C) / A) + B) / 12


def luminance(rgb):
    return sum(w * c for w, c in zip(LUMA, rgb))


def hlg_to_light(signal):
    scene = [hlg_inverse_oetf(v) for v in signal]
    ys = luminance(scene)
    return [LW * ys ** (GAMMA - 1) * e if ys > 0 else 0.0 for e in scene]


def light_to_hlg(light):
    display = [max(0.0, min(c, LW)) / LW for c in light]
    yd = luminance(display)
    return [hlg_oetf(yd ** ((1 - GAMMA) / GAMMA) * d) if yd > 0 else 0.0 for d in display]


def code(v):
    return round(max(0.0, min(v, 1.0)) * 65535)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png16(path, pixels, cicp=None, rows=None):
    rows = rows or [pixels]
    raw = b"".join(b"\x00" + b"".join(struct.pack(">HHH", *p) for p in row) for row in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 16, 2, 0, 0, 0))
    if cicp:
        out += chunk(b"cICP", bytes(cicp))
    out += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


def main(out):
    lines = []
    sdr = [(65535, 65535, 65535), (32768, 32768, 32768), (65535, 0, 0), (0, 65535, 0), (0, 0, 65535),
           (52000, 30000, 9000), (6000, 6000, 6000), (0, 0, 0)]
    png16(out + "/sdr16.png", sdr)
    for i, p in enumerate(sdr):
        linear = [srgb_decode(c / 65535) for c in p]
        bt2020 = [sum(m * c for m, c in zip(row, linear)) * WHITE for row in BT709_TO_BT2020]
        lines.append(("sdr-to-pq", i, [code(pq_encode(n)) for n in bt2020]))
        lines.append(("sdr-to-hlg", i, [code(s) for s in light_to_hlg(bt2020)]))
    pq_nits = [(203, 203, 203), (1000, 1000, 1000), (100, 100, 100), (800, 120, 40), (20, 300, 60), (5, 10, 500),
               (0.5, 0.5, 0.5), (0, 0, 0)]
    pq = [tuple(code(pq_encode(n)) for n in p) for p in pq_nits]
    png16(out + "/pq16.png", pq, (9, 16, 0, 1))
    for i, p in enumerate(pq):
        light = [pq_decode(c / 65535) for c in p]
        lines.append(("pq-to-hlg", i, [code(s) for s in light_to_hlg(light)]))
    hlg = [(49152, 49152, 49152), (65535, 65535, 65535), (30000, 30000, 30000), (60000, 40000, 20000),
           (10000, 50000, 25000), (0, 0, 0)]
    png16(out + "/hlg16.png", hlg, (9, 18, 0, 1))
    for i, p in enumerate(hlg):
        light = hlg_to_light([c / 65535 for c in p])
        lines.append(("hlg-to-pq", i, [code(pq_encode(n)) for n in light]))
    ramp = [[(x * 102, y * 204, (x * y * 37) % 65536) for x in range(640)] for y in range(320)]
    png16(out + "/ramp16.png", None, None, ramp)
    with open(out + "/expected.txt", "w") as f:
        for case, index, rgb in lines:
            f.write("%s %d %d %d %d\n" % (case, index, *rgb))


if __name__ == "__main__":
    main(sys.argv[1])
