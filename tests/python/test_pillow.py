"""Pillow and the module: an image with its embedded profile converted
through numpy.asarray, against Pillow's own ImageCms (Little CMS at 8 bits)."""

import io

import numpy
from PIL import Image, ImageCms

import vyrcolor
from conftest import package_file, random_pixels


def test_a_pil_image_with_its_embedded_profile(tmp_path):
    prophoto = vyrcolor.Profile.from_file(package_file("colord-data", "ProPhotoRGB.icc"))
    path = tmp_path / "photo.png"
    Image.fromarray(random_pixels((48, 64, 3), numpy.uint8)).save(path, icc_profile=prophoto.bytes)

    # What the documentation shows.
    image = Image.open(path)
    source = vyrcolor.Profile.from_bytes(image.info["icc_profile"])
    converted = vyrcolor.Transform(source, vyrcolor.Profile.srgb()).apply(numpy.asarray(image))
    result = Image.fromarray(converted)

    assert source == prophoto and result.mode == "RGB" and result.size == image.size
    srgb = ImageCms.ImageCmsProfile(io.BytesIO(vyrcolor.Profile.srgb().bytes))
    embedded = ImageCms.ImageCmsProfile(io.BytesIO(image.info["icc_profile"]))
    pillow = numpy.asarray(ImageCms.profileToProfile(image, embedded, srgb, outputMode="RGB"))
    assert numpy.abs(converted.astype(int) - pillow).max() <= 1


def test_rgba_and_gray_images():
    rgba = Image.fromarray(random_pixels((20, 30, 4), numpy.uint8), "RGBA")
    out = vyrcolor.Transform("srgb", "adobergb").apply(numpy.asarray(rgba))
    assert Image.fromarray(out).mode == "RGBA"
    numpy.testing.assert_array_equal(out[..., 3], numpy.asarray(rgba)[..., 3])
    gray = Image.fromarray(random_pixels((20, 30), numpy.uint8), "L")
    gray_profile = package_file("icc-profiles-free", "Gray.icc")
    out = vyrcolor.Transform(gray_profile, "srgb").apply(numpy.asarray(gray))
    assert out.shape == (20, 30, 3)
