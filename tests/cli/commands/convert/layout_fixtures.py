#!/usr/bin/python3
"""Writes the image files that the convert tests of pixel layouts read, as
Pillow makes them: 8-bit ("L"), 16-bit ("I;16") and gray + alpha ("LA")
images, with the Gray CIE*L profile of icc-profiles-free embedded or with
none, as TIFF, PNG and JPEG; RGB with straight and premultiplied alpha.

usage: layout_fixtures.py FOLDER
"""
import sys

from PIL import Image

folder = sys.argv[1]
width, height = 700, 60
lstar = open("/usr/share/color/icc/Gray-CIE_L.icc", "rb").read()

gray8 = Image.new("L", (width, height))
gray8.putdata([(x * 255 // (width - 1) + (x * y) % 5) % 256 for y in range(height) for x in range(width)])
gray16 = Image.new("I;16", (width, height))
gray16.putdata([(x * 65535 // (width - 1) + y * 97) % 65536 for y in range(height) for x in range(width)])

gray8.save(folder + "/g8-lstar.tif", icc_profile=lstar)
gray8.save(folder + "/g8-lstar.png", icc_profile=lstar)
gray8.save(folder + "/g8-lstar.jpg", icc_profile=lstar, quality=95)
gray8.save(folder + "/g8-plain.tif")
gray8.save(folder + "/g8-plain.png")
gray16.save(folder + "/g16-lstar.tif", icc_profile=lstar)
gray16.save(folder + "/g16-lstar.png", icc_profile=lstar)
with_alpha = gray8.convert("LA")
with_alpha.putalpha(Image.linear_gradient("L").resize((width, height)))
with_alpha.save(folder + "/ga8-lstar.png", icc_profile=lstar)
rgb = Image.merge("RGB", [gray8, gray8.transpose(Image.FLIP_LEFT_RIGHT), Image.linear_gradient("L").resize((width, height))])
rgb.save(folder + "/rgb8.tif")

# Premultiplied (associated) alpha: Pillow's premultiplied pixels, written as
# RGBA and then tagged by libtiff's tiffset.
rgba = rgb.copy()
rgba.putalpha(Image.linear_gradient("L").resize((width, height)))
rgba.save(folder + "/straight-alpha.tif")
Image.frombytes("RGBA", rgba.size, rgba.convert("RGBa").tobytes()).save(folder + "/premultiplied.tif")
# The straight colour those premultiplied samples still hold (each divided by
# its alpha, rounded to the nearest code), for the reference conversion.
premultiplied = Image.open(folder + "/premultiplied.tif").tobytes()
recovered = bytearray(premultiplied)
for i in range(0, len(recovered), 4):
    a = recovered[i + 3]
    for c in range(3):
        recovered[i + c] = min(255, (recovered[i + c] * 255 + a // 2) // a) if a else 0
Image.frombytes("RGBA", rgba.size, bytes(recovered)).save(folder + "/recovered-alpha.tif")

# Profiles a file's pixels cannot take, the same bytes in every format: an RGB
# profile in a gray image, a truncated profile, a Lab profile.
srgb = open("/usr/share/color/icc/colord/sRGB.icc", "rb").read()
truncated = open("/usr/share/color/icc/colord/AdobeRGB1998.icc", "rb").read()[:3000]
lab = open("/usr/share/color/icc/ITULab.icc", "rb").read()
small = gray8.resize((64, 16))
for ending in ("png", "jpg", "tif"):
    small.save(folder + "/refused-gray-srgb." + ending, icc_profile=srgb)
    small.convert("RGB").save(folder + "/refused-truncated." + ending, icc_profile=truncated)
    small.convert("RGB").save(folder + "/refused-lab." + ending, icc_profile=lab)
