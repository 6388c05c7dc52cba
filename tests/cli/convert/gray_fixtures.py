#!/usr/bin/python3
"""Writes the gray image files that the gray convert tests read, as Pillow
makes them: 8-bit ("L"), 16-bit ("I;16") and gray + alpha ("LA") images,
with the Gray CIE*L profile of icc-profiles-free embedded or with none, as
TIFF, PNG and JPEG.

usage: gray_fixtures.py FOLDER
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
