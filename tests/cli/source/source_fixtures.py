# The files of the source-chain table, made with Pillow (pixels, PNG chunks,
# JPEG ICC chunks) and exiftool (Exif ColorSpace, InteroperabilityIndex, a
# profile that does not open). Usage: source_fixtures.py FOLDER
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image, PngImagePlugin

folder = sys.argv[1]
PROPHOTO = "/usr/share/color/icc/colord/ProPhotoRGB.icc"
GRAY = "/usr/share/color/icc/Gray.icc"


def path(name):
    return os.path.join(folder, name)


def picture(mode="RGB"):
    im = Image.new("RGB", (24, 16))
    im.putdata([(x * 10, y * 15, (x * y * 7) % 256) for y in range(16) for x in range(24)])
    return im.convert(mode) if mode != "RGB" else im


def exiftool(name, *arguments):
    subprocess.run(["exiftool", "-q", "-overwrite_original", *arguments, path(name)], check=True)


def icc_chunks(profile, numbers, count):
    """APP2 ICC_PROFILE markers, in file order, for the pieces of `profile`
    cut into `count`: the piece of each number in `numbers` (0 takes the
    first), each marker saying `count` chunks."""
    step = (len(profile) + count - 1) // count
    markers = b""
    for number in numbers:
        piece = max(number, 1) - 1
        data = b"ICC_PROFILE\0" + bytes([number, count]) + profile[piece * step:(piece + 1) * step]
        markers += b"\xff\xe2" + struct.pack(">H", len(data) + 2) + data
    return markers


def jpeg_with_chunks(name, numbers, count):
    picture().save(path(name), quality=95)
    data = open(path(name), "rb").read()
    profile = open(PROPHOTO, "rb").read()
    open(path(name), "wb").write(data[:2] + icc_chunks(profile, numbers, count) + data[2:])


profile = open(PROPHOTO, "rb").read()
picture().save(path("embedded.jpg"), quality=95, icc_profile=profile)
for name, changes in (("exif1.jpg", ["-ColorSpace#=1"]), ("exif2.jpg", ["-ColorSpace#=2"]),
                      ("r03.jpg", ["-ColorSpace#=65535", "-InteropIndex=R03"])):
    picture().save(path(name), quality=95)
    exiftool(name, *changes)
picture().save(path("untagged.png"))
picture("L").save(path("gray.png"))
# A profile that does not open (cut short), with ColorSpace 1 behind it.
open(path("truncated.icc"), "wb").write(profile[:300])
picture().save(path("refused.jpg"), quality=95)
exiftool("refused.jpg", "-ColorSpace#=1", "-ICC_Profile<=" + path("truncated.icc"))
# A gray profile embedded in RGB pixels.
picture().save(path("wrong-space.png"), icc_profile=open(GRAY, "rb").read())
# PNG colour chunks.
info = PngImagePlugin.PngInfo()
info.add(b"sRGB", b"\x00")
picture().save(path("srgb-chunk.png"), pnginfo=info)
info = PngImagePlugin.PngInfo()
info.add(b"gAMA", struct.pack(">I", 45455))
# Adobe RGB (1998)'s primaries and D65 white, in 1/100000.
info.add(b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000))
picture().save(path("gama-chrm.png"), pnginfo=info)
# JPEG ICC chunks: in the wrong order but complete, one missing, one twice,
# one numbered 0.
jpeg_with_chunks("chunks-shuffled.jpg", [3, 1, 2], 3)
jpeg_with_chunks("chunks-missing.jpg", [1, 3], 3)
jpeg_with_chunks("chunks-twice.jpg", [1, 1], 2)
jpeg_with_chunks("chunks-zero.jpg", [0, 1], 2)
# An iCCP chunk whose profile inflates past the 64 MB profile limit (its
# header says 64 MB + 4 KB), in 64 KB of file.
picture().save(path("iccp-bomb.png"))
data = open(path("iccp-bomb.png"), "rb").read()
size = (64 << 20) + 4096
header = bytearray(profile[:132])
header[0:4] = struct.pack(">I", size)
compressed = zlib.compressobj(9)
body = compressed.compress(bytes(header))
zeros = bytes(1 << 20)
for _ in range(size // len(zeros)):
    body += compressed.compress(zeros)
body += compressed.compress(bytes(size - 132 - (size // len(zeros)) * len(zeros))) + compressed.flush()
chunk = b"ICC Profile\0\0" + body
at = data.index(b"IDAT") - 4
open(path("iccp-bomb.png"), "wb").write(
    data[:at] + struct.pack(">I", len(chunk)) + b"iCCP" + chunk +
    struct.pack(">I", zlib.crc32(b"iCCP" + chunk) & 0xFFFFFFFF) + data[at:])
# A cICP chunk (Display P3 primaries, the sRGB transfer, RGB, full range),
# written by hand: Pillow writes no chunk it does not know.
picture().save(path("cicp.png"))
data = open(path("cicp.png"), "rb").read()
points = bytes([12, 13, 0, 1])
at = data.index(b"IDAT") - 4
open(path("cicp.png"), "wb").write(data[:at] + struct.pack(">I", 4) + b"cICP" + points +
                                   struct.pack(">I", zlib.crc32(b"cICP" + points) & 0xFFFFFFFF) + data[at:])
