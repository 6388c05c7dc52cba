"""What the module refuses, as Python exceptions and never a crash."""

import numpy
import pytest

import vyrcolor
from conftest import package_file

RGB8 = numpy.zeros((4, 5, 3), numpy.uint8)


@pytest.fixture(scope="module")
def rgb():
    return vyrcolor.Transform("srgb", "adobergb")


@pytest.fixture(scope="module")
def gray(gray22):
    return vyrcolor.Transform(gray22, gray22)


REFUSED_ARRAYS = [
    ("a list", [[[0, 0, 0]]], TypeError, "numpy array"),
    ("float32", numpy.zeros((2, 2, 3), numpy.float32), TypeError, "float32"),
    ("float64", numpy.zeros((2, 2, 3)), TypeError, "float64"),
    ("int16", numpy.zeros((2, 2, 3), numpy.int16), TypeError, "int16"),
    ("big-endian uint16", numpy.zeros((2, 2, 3), ">u2"), TypeError, "byte order"),
    ("bool", numpy.zeros((2, 2, 3), bool), TypeError, "bool"),
    ("one dimension", numpy.zeros(12, numpy.uint8), ValueError, "H x W x 3"),
    ("four dimensions", numpy.zeros((2, 2, 2, 3), numpy.uint8), ValueError, "H x W x 3"),
    ("five channels", numpy.zeros((2, 2, 5), numpy.uint8), ValueError, "(2, 2, 5)"),
    ("gray for an RGB profile", numpy.zeros((2, 2), numpy.uint8), ValueError, "H x W x 3"),
    ("two channels for an RGB profile", numpy.zeros((2, 2, 2), numpy.uint8), ValueError, "RGB source"),
]


@pytest.mark.parametrize("name,array,error,message", REFUSED_ARRAYS, ids=[c[0] for c in REFUSED_ARRAYS])
def test_arrays_refused(rgb, name, array, error, message):
    with pytest.raises(error, match=message):
        rgb.apply(array)


def test_rgb_arrays_refused_by_a_gray_transform(gray):
    with pytest.raises(ValueError, match="gray source"):
        gray.apply(RGB8)


REFUSED_OUTPUTS = [
    ("another dtype", numpy.zeros((4, 5, 3), numpy.uint16), TypeError, "uint16"),
    ("a float out", numpy.zeros((4, 5, 3), numpy.float32), TypeError, "float32"),
    ("another shape", numpy.zeros((4, 5, 4), numpy.uint8), ValueError, r"\(4, 5, 4\).*\(4, 5, 3\)"),
    ("transposed", numpy.zeros((5, 4, 3), numpy.uint8), ValueError, "shape"),
    ("not an array", bytearray(60), TypeError, "numpy array"),
]


@pytest.mark.parametrize("name,out,error,message", REFUSED_OUTPUTS, ids=[c[0] for c in REFUSED_OUTPUTS])
def test_outputs_refused(rgb, name, out, error, message):
    with pytest.raises(error, match=message):
        rgb.apply(RGB8, out=out)


def test_read_only_output_refused_and_left_alone(rgb):
    out = numpy.full((4, 5, 3), 7, numpy.uint8)
    out.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        rgb.apply(RGB8, out=out)
    frozen = RGB8.copy()
    frozen.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        rgb.apply(frozen, out=frozen)
    assert (out == 7).all()
    # A read-only input converts into a new array.
    assert rgb.apply(frozen).flags.writeable


@pytest.mark.parametrize("threads,error", [(0, ValueError), (-3, ValueError), ("2", TypeError), (1.5, TypeError)])
def test_threads_refused(rgb, threads, error):
    with pytest.raises(error, match="threads"):
        rgb.apply(RGB8, threads=threads)


def test_transform_arguments_refused(gray22):
    with pytest.raises(ValueError, match="intent"):
        vyrcolor.Transform("srgb", "srgb", intent="vivid")
    with pytest.raises(ValueError, match="intent"):
        vyrcolor.Transform("srgb", "srgb", intent=4)
    with pytest.raises(ValueError, match="engine"):
        vyrcolor.Transform("srgb", "srgb", engine="wcs")
    with pytest.raises(TypeError, match="destination profile"):
        vyrcolor.Transform("srgb", 5)
    with pytest.raises(FileNotFoundError):
        vyrcolor.Transform("srgb", "/nonexistent/profile.icc")
    # A Lab profile is neither RGB nor gray.
    with pytest.raises(vyrcolor.Error, match="Lab"):
        vyrcolor.Transform(package_file("icc-profiles-free", "ITULab.icc"), "srgb")


def test_colour_and_lut_arguments_refused(rgb, gray22):
    with pytest.raises(ValueError, match="3 samples"):
        rgb.convert_color((1, 2))
    with pytest.raises(ValueError, match="0..255"):
        rgb.convert_color((256, 0, 0))
    with pytest.raises(ValueError, match="0..65535"):
        rgb.convert_color((70000, 0, 0), numpy.uint16)
    with pytest.raises(TypeError, match="integer"):
        rgb.convert_color((0.5, 0, 0))
    with pytest.raises(TypeError, match="uint8 or uint16"):
        rgb.convert_color((1, 2, 3), numpy.float32)
    with pytest.raises(ValueError, match="grid"):
        rgb.lut3d(1)
    with pytest.raises(ValueError, match="grid"):
        rgb.lut3d(257)
    with pytest.raises(TypeError, match="uint8 or uint16"):
        rgb.lut3d(5, numpy.float32)
    with pytest.raises(ValueError, match="RGB"):
        vyrcolor.Transform(gray22, "srgb").lut3d(5)
