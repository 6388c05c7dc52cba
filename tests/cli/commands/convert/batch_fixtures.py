#!/usr/bin/python3
"""Writes the small files that the batch tests convert, as Pillow writes them:
the same pixels with two different embedded RGB profiles (JPEG and PNG),
gray PNGs of 8 and 16 bits with two different gray profiles. The 16-bit RGB
TIFFs are made by tificc and exiftool (see batch_convert_test.cpp).

usage: batch_fixtures.py FOLDER SRGB.icc OTHER_RGB.icc GRAY.icc OTHER_GRAY.icc
"""
import sys

from PIL import Image

folder, srgb, other, gray, other_gray = sys.argv[1:6]
width, height = 48, 32


def icc(path):
    with open(path, "rb") as f:
        return f.read()


red = Image.linear_gradient("L").resize((width, height))
green = red.transpose(Image.Transpose.ROTATE_90).resize((width, height))
blue = Image.radial_gradient("L").resize((width, height))
rgb = Image.merge("RGB", (red, green, blue))
rgb.save(folder + "/rgb8.tif")
for name, profile in (("srgb", srgb), ("other", other)):
    rgb.save(folder + "/" + name + ".jpg", quality=90, icc_profile=icc(profile))
    rgb.save(folder + "/" + name + ".png", icc_profile=icc(profile))
luma = rgb.convert("L")
wide = Image.frombytes("I;16", (width, height),
                       b"".join(int(v * 257 + (i % 7)).to_bytes(2, "little") for i, v in enumerate(luma.getdata())))
for name, profile in (("gray", gray), ("othergray", other_gray)):
    luma.save(folder + "/" + name + ".png", icc_profile=icc(profile))
    wide.save(folder + "/" + name + "16.png", icc_profile=icc(profile))
