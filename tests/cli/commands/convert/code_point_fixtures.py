"""PNG files whose colour is told by a cICP chunk (PNG's third edition),
written byte by byte with Python's zlib, as an encoder that knows cICP
writes them: IHDR, cICP, IDAT, IEND.

    code_point_fixtures.py OUTDIR

base.png        an 8-bit RGB pattern with no colour chunk
base16.png      the same pattern in 16 bits
rgba.png        an 8-bit RGBA pattern, alpha from 0 to 255
p3-cicp.png     the same pixels, cICP 12/13/0/1 (Display P3)
unknown-cicp.png the same pixels, cICP 2/2/0/1 (unspecified)
pq16.png        16-bit greys at PQ (cICP 9/16/0/1) signals of 203, 100,
                1000, 400 and 0 cd/m^2, one pixel each
hlg16.png       16-bit greys, cICP 9/18/0/1, signals 0.75, 0.5, 1.0
"""
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(path, width, height, depth, rows, code_points=None, colour_type=2):
    raw = b"".join(b"\x00" + row for row in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
    if code_points:
        out += chunk(b"cICP", bytes(code_points))
    out += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


def pq_signal(nits):
    m1, m2 = 2610 / 16384, 2523 / 4096 * 128
    c1, c2, c3 = 3424 / 4096, 2413 / 4096 * 32, 2392 / 4096 * 32
    y = (nits / 10000) ** m1
    return ((c1 + c2 * y) / (1 + c3 * y)) ** m2


def greys16(path, signals, code_points):
    row = b"".join(struct.pack(">HHH", *([round(s * 65535)] * 3)) for s in signals)
    png(path, len(signals), 1, 16, [row], code_points)


def main(out):
    rows = []
    for y in range(8):
        row = bytearray()
        for x in range(64):
            row += bytes([x * 4, 255 - x * 4, (x * 16 + y * 32) % 256]) if y < 6 else bytes([x * 4] * 3)
        rows.append(bytes(row))
    png(out + "/base.png", 64, 8, 8, rows)
    png(out + "/base16.png", 64, 8, 16, [b"".join(struct.pack(">H", v * 257) for v in row) for row in rows])
    png(out + "/p3-cicp.png", 64, 8, 8, rows, [12, 13, 0, 1])
    rgba = [bytes(sum(([x * 4, 255 - x * 4, y * 30, (x * 4 + y * 9) % 256] for x in range(64)), [])) for y in range(8)]
    png(out + "/rgba.png", 64, 8, 8, rgba, None, 6)
    png(out + "/unknown-cicp.png", 64, 8, 8, rows, [2, 2, 0, 1])
    greys16(out + "/pq16.png", [pq_signal(n) if n else 0.0 for n in (203, 100, 1000, 400, 0)], [9, 16, 0, 1])
    greys16(out + "/hlg16.png", [0.75, 0.5, 1.0], [9, 18, 0, 1])


if __name__ == "__main__":
    main(sys.argv[1])
