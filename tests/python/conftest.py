"""Shared fixtures of the Python module's tests: real profiles from Debian's
packages (found through the packages' own file lists), gray profiles made
by Little CMS, and the library's own conversion of the same pixels."""

import os
import subprocess

import numpy
import pytest

import vyrcolor
from lcms_exact import gray_profile


def package_file(package: str, name: str) -> str:
    """The installed file of `package` whose name is `name`."""
    listing = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        if os.path.basename(line) == name:
            return line
    raise FileNotFoundError(f"{name} is not in package {package}")


@pytest.fixture(scope="session")
def prophoto():
    return package_file("colord-data", "ProPhotoRGB.icc")


@pytest.fixture(scope="session")
def wide_gamut():
    return package_file("colord-data", "WideGamutRGB.icc")


@pytest.fixture(scope="session")
def swop():
    return package_file("libgs-common", "default_cmyk.icc")


@pytest.fixture(scope="session")
def gray22(tmp_path_factory):
    path = tmp_path_factory.mktemp("profiles") / "gray22.icc"
    path.write_bytes(gray_profile(2.2))
    return str(path)


@pytest.fixture(scope="session")
def gray18(tmp_path_factory):
    path = tmp_path_factory.mktemp("profiles") / "gray18.icc"
    path.write_bytes(gray_profile(1.8))
    return str(path)


def library_reference(source: str, destination: str, pixels: numpy.ndarray, in_colours: int, out_colours: int,
                      intent: int = 0, engine: str = "lcms") -> numpy.ndarray:
    """The library's own conversion of `pixels` (C-ordered H x W x C, C
    in_colours or one more with an alpha) through planar images, by
    tests/python/library_reference.cpp. Profiles are paths or 'srgb' /
    'adobergb'."""
    pixels = numpy.ascontiguousarray(pixels)
    height, width, channels = pixels.shape
    bits = 8 * pixels.itemsize
    alpha = channels > in_colours
    run = subprocess.run([os.environ["VYR_LIBRARY_REFERENCE"], source, destination, str(bits), str(height),
                          str(width), str(in_colours), str(int(alpha)), str(out_colours), str(intent), engine],
                         input=pixels.tobytes(), capture_output=True, check=True)
    return numpy.frombuffer(run.stdout, pixels.dtype).reshape(height, width, out_colours + int(alpha))


def random_pixels(shape, dtype, seed=7) -> numpy.ndarray:
    top = 255 if dtype == numpy.uint8 else 65535
    rng = numpy.random.default_rng(seed)
    pixels = rng.integers(0, top + 1, shape, dtype=numpy.int64).astype(dtype)
    # The corners of the cube and the gray axis, where curves bend most.
    flat = pixels.reshape(-1, shape[-1]) if len(shape) == 3 else pixels.reshape(-1, 1)
    n = min(len(flat), top + 1)
    flat[:n] = numpy.linspace(0, top, n).astype(dtype)[:, None]
    return pixels


def profile_of(name: str) -> vyrcolor.Profile:
    return vyrcolor.Profile.named(name) if name in ("srgb", "adobergb") else vyrcolor.Profile.from_file(name)
