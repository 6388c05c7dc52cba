"""Transform.apply on numpy arrays: the library's own results bit for bit,
Little CMS's exact evaluation within the library's tolerances, every
stride numpy gives, in place, on several threads."""

import os
import shutil
import subprocess
import sys
import threading

import numpy
import pytest

import vyrcolor
from conftest import library_reference, profile_of, random_pixels
from lcms_exact import exact

SRGB, ADOBE = "srgb", "adobergb"

# (source, destination, dtype, channels in the array: 0 for a 2-D gray array)
CASES = [
    (SRGB, ADOBE, numpy.uint8, 3),
    (SRGB, "prophoto", numpy.uint16, 4),
    (ADOBE, SRGB, numpy.uint16, 3),
    ("wide_gamut", SRGB, numpy.uint8, 4),
    ("gray22", "gray18", numpy.uint8, 0),
    ("gray22", SRGB, numpy.uint16, 2),
    (SRGB, "gray22", numpy.uint8, 3),
    ("gray18", "gray22", numpy.uint16, 1),
    ("swop", SRGB, numpy.uint8, 4),
    (ADOBE, "swop", numpy.uint8, 4),
    ("swop", "gray22", numpy.uint16, 5),
    ("swop", "swop", numpy.uint8, 5),
]


def resolve(name, request):
    return request.getfixturevalue(name) if name not in (SRGB, ADOBE) else name


def case_id(case):
    source, destination, dtype, channels = case
    return f"{source}-{destination}-{numpy.dtype(dtype).name}-{channels or '2d'}"


def colours_of(name):
    return 1 if "gray" in name else 4 if name == "swop" else 3


@pytest.mark.parametrize("engine", ["lcms", "icm"])
@pytest.mark.parametrize("case", CASES, ids=case_id)
def test_equals_the_library_bit_for_bit(case, engine, request):
    source, destination, dtype, channels = case
    src, dst = resolve(source, request), resolve(destination, request)
    shape = (37, 53) if channels == 0 else (37, 53, channels)
    pixels = random_pixels(shape, dtype)
    transform = vyrcolor.Transform(profile_of(src), profile_of(dst), engine=engine)
    colours_in, colours_out = colours_of(source), colours_of(destination)
    if engine == "icm" and ((colours_in == 3 and colours_out == 1) or
                            (dtype == numpy.uint16 and 4 in (colours_in, colours_out))):
        # The ICM engine's bitmaps have no format that takes RGB into gray,
        # and no 16-bit CMYK one.
        with pytest.raises(vyrcolor.Error, match="engine icm cannot"):
            transform.apply(pixels)
        return
    result = transform.apply(pixels)
    planar = pixels[..., None] if channels == 0 else pixels
    expected = library_reference(src, dst, planar, colours_in, colours_out, engine=engine)
    if channels == 0:
        expected = expected[..., 0] if colours_of(destination) == 1 else expected
    assert result.dtype == pixels.dtype
    assert result.shape == expected.shape
    numpy.testing.assert_array_equal(result, expected)


@pytest.mark.parametrize("intent", ["perceptual", "absolute"])
@pytest.mark.parametrize("case", CASES, ids=case_id)
def test_within_the_tolerance_of_the_exact_evaluation(case, intent, request):
    source, destination, dtype, channels = case
    src, dst = resolve(source, request), resolve(destination, request)
    shape = (64, 64) if channels == 0 else (64, 64, channels)
    pixels = random_pixels(shape, dtype, seed=11)
    result = vyrcolor.Transform(src, dst, intent=intent).apply(pixels)
    colours_in, colours_out = colours_of(source), colours_of(destination)
    codes = pixels[..., None] if channels == 0 else pixels[..., :colours_in]
    reference = exact(profile_of(src).bytes, profile_of(dst).bytes, codes, colours_out,
                      intent=3 if intent == "absolute" else 0)
    got = result[..., None] if result.ndim == 2 else result[..., :colours_out]
    tolerance = 1 if dtype == numpy.uint8 else 16
    worst = numpy.abs(got.astype(numpy.float64) - numpy.rint(reference)).max()
    assert worst <= tolerance
    if channels > colours_in:  # the alpha as it was
        numpy.testing.assert_array_equal(result[..., -1], pixels[..., -1])


def views(base):
    """Views of one array that numpy gives: (name, view)."""
    return [
        ("fortran", numpy.asfortranarray(base)),
        ("every other row and third column", base[::2, ::3]),
        ("reversed rows and columns", base[::-1, ::-1]),
        ("transposed", base.transpose(1, 0, 2)),
        ("rgb of rgba memory", numpy.concatenate([base, base[..., :1]], axis=2)[..., :3]),
        ("reversed channels", base[..., ::-1]),
        ("unaligned uint16", numpy.frombuffer(b"\0" + base.tobytes(), base.dtype, offset=1).reshape(base.shape)
         if base.dtype == numpy.uint16 else base),
    ]


@pytest.mark.parametrize("dtype", [numpy.uint8, numpy.uint16])
def test_any_strides_give_the_same_pixels(dtype, prophoto):
    t = vyrcolor.Transform(SRGB, prophoto)
    base = random_pixels((41, 29, 3), dtype)
    for name, view in views(base):
        expected = t.apply(numpy.ascontiguousarray(view))
        numpy.testing.assert_array_equal(t.apply(view), expected, err_msg=name)
        # Into a strided output too.
        out = numpy.zeros((view.shape[0], view.shape[1] * 2, 3), dtype)[:, ::2]
        assert t.apply(view, out=out) is out
        numpy.testing.assert_array_equal(out, expected, err_msg=name)


@pytest.mark.parametrize("channels", [3, 4])
def test_in_place(channels, wide_gamut):
    t = vyrcolor.Transform(wide_gamut, SRGB)
    pixels = random_pixels((33, 47, channels), numpy.uint16)
    expected = t.apply(pixels)
    fortran = numpy.asfortranarray(pixels)
    assert t.apply(fortran, out=fortran) is fortran
    numpy.testing.assert_array_equal(fortran, expected)


def test_overlapping_output_is_converted_from_the_input_as_it_was():
    t = vyrcolor.Transform(SRGB, ADOBE)
    memory = random_pixels((20, 31, 3), numpy.uint8)
    source, out = memory[:, :-1], memory[:, 1:]
    expected = t.apply(source.copy())
    t.apply(source, out=out)
    numpy.testing.assert_array_equal(memory[:, 1:], expected)


def test_threads_split_rows_without_changing_a_pixel(prophoto):
    t = vyrcolor.Transform(prophoto, SRGB)
    pixels = random_pixels((701, 317, 3), numpy.uint16)
    one = t.apply(pixels, threads=1)
    numpy.testing.assert_array_equal(t.apply(pixels), one)
    numpy.testing.assert_array_equal(t.apply(pixels, threads=7), one)
    numpy.testing.assert_array_equal(t.apply(pixels[:1], threads=16), one[:1])


@pytest.mark.parametrize("count", [1, 2])
def test_threads_default_to_the_processors_the_process_may_run_on(count):
    """threads=None (and convert_file's default): a child pinned by taskset
    to one or two processors takes as many, no more than its CPU quota."""
    allowed = sorted(os.sched_getaffinity(0))
    taskset = shutil.which("taskset")
    if taskset is None or len(allowed) < count:
        pytest.skip(f"taskset and {count} processors to pin to are wanted")
    cpus = ",".join(str(cpu) for cpu in allowed[:count])
    run = subprocess.run([taskset, "-c", cpus, sys.executable, "-c",
                          "from vyrcolor import _vyrcolor; print(_vyrcolor._usable_processors())"],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    # This process's count has the same quota over it.
    assert int(run.stdout) == min(count, vyrcolor._vyrcolor._usable_processors())


def test_the_gil_is_released_while_converting():
    t = vyrcolor.Transform(SRGB, ADOBE, cached=False)
    pixels = random_pixels((1500, 1000, 3), numpy.uint16)
    counted, running, started = [0], [True], threading.Event()

    def count():
        started.set()
        while running[0]:
            counted[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    started.wait()
    try:
        before = counted[0]
        t.apply(pixels, threads=1)
        during = counted[0] - before
    finally:
        running[0] = False
        counter.join()
    # Holding the GIL, the counting thread could not run at all during the call.
    assert during > 1000


def test_python_threads_share_one_transform():
    from concurrent.futures import ThreadPoolExecutor
    t = vyrcolor.Transform(SRGB, ADOBE)
    images = [random_pixels((64, 80, 3), numpy.uint8, seed=s) for s in range(12)]
    expected = [t.apply(image, threads=1) for image in images]
    with ThreadPoolExecutor(6) as pool:
        results = list(pool.map(lambda image: t.apply(image, threads=2), images))
    for got, want in zip(results, expected):
        numpy.testing.assert_array_equal(got, want)


def test_cached_and_own_transforms_agree(prophoto):
    pixels = random_pixels((16, 16, 3), numpy.uint8)
    cached = vyrcolor.Transform(SRGB, prophoto)
    again = vyrcolor.Transform(profile_of(SRGB), profile_of(prophoto))
    own = vyrcolor.Transform(SRGB, prophoto, cached=False)
    assert cached.cached and not own.cached
    numpy.testing.assert_array_equal(cached.apply(pixels), own.apply(pixels))
    numpy.testing.assert_array_equal(again.apply(pixels), own.apply(pixels))
    # The cache holds one layout per pair; the other layouts still convert.
    wide = pixels.astype(numpy.uint16) * 257
    numpy.testing.assert_array_equal(cached.apply(wide), own.apply(wide))


def test_empty_arrays():
    t = vyrcolor.Transform(SRGB, ADOBE)
    assert t.apply(numpy.zeros((0, 5, 3), numpy.uint8)).shape == (0, 5, 3)
    assert t.apply(numpy.zeros((4, 0, 4), numpy.uint16)).shape == (4, 0, 4)


def test_convert_color_is_apply_on_one_pixel(gray22):
    t = vyrcolor.Transform(SRGB, ADOBE)
    for dtype, colour in [(numpy.uint8, (200, 30, 90)), (numpy.uint16, (51400, 7710, 23130))]:
        one = t.apply(numpy.array([[colour]], dtype))[0, 0]
        assert t.convert_color(colour, dtype) == tuple(int(v) for v in one)
    assert t.convert_color((255, 255, 255)) == (255, 255, 255)
    gray = vyrcolor.Transform(gray22, SRGB)
    assert gray.convert_color([128]) == tuple(int(v) for v in gray.apply(numpy.full((1, 1), 128, numpy.uint8))[0, 0])


@pytest.mark.parametrize("engine", ["lcms", "icm"])
@pytest.mark.parametrize("dtype", [numpy.uint8, numpy.uint16])
def test_lut3d_is_the_transform_on_its_grid(dtype, engine, prophoto):
    t = vyrcolor.Transform(prophoto, SRGB, engine=engine)
    grid = 9
    lut = t.lut3d(grid, dtype)
    assert lut.shape == (grid, grid, grid, 3) and lut.dtype == dtype
    nodes16 = numpy.arange(grid, dtype=numpy.uint32) * 65535 // (grid - 1)
    nodes = (nodes16 >> 8 if dtype == numpy.uint8 else nodes16).astype(dtype)
    r, g, b = numpy.meshgrid(nodes, nodes, nodes, indexing="ij")
    colours = numpy.stack([r, g, b], axis=-1).reshape(grid * grid, grid, 3)
    converted = t.apply(colours).reshape(grid, grid, grid, 3)
    tolerance = 0 if engine == "lcms" else (1 if dtype == numpy.uint8 else 16)
    assert numpy.abs(lut.astype(numpy.int64) - converted).max() <= tolerance
    # The identity gives the grid back, within the library's tolerance.
    identity = vyrcolor.Transform(SRGB, SRGB, engine=engine).lut3d(grid, dtype)
    worst = numpy.abs(identity.astype(numpy.int64) - numpy.stack([r, g, b], axis=-1)).max()
    assert worst <= (1 if dtype == numpy.uint8 else 16)


def test_transform_options_against_the_exact_evaluation(prophoto):
    from conftest import package_file
    from lcms_exact import BLACKPOINTCOMPENSATION
    swop = package_file("libgs-common", "default_cmyk.icc")
    pixels = random_pixels((32, 48, 3), numpy.uint8, seed=5)
    srgb = vyrcolor.Profile.srgb()
    cases = [
        (dict(intent="relative", black_point_compensation=True), dict(intent=1, flags=BLACKPOINTCOMPENSATION)),
        (dict(intent="relative", proofing=swop), dict(intent=1, proofing=profile_of(swop).bytes)),
        (dict(intent="perceptual", proofing=swop, proofing_intent="absolute"),
         dict(intent=0, proofing=profile_of(swop).bytes, proofing_intent=3)),
    ]
    for ours, reference in cases:
        for cached in (True, False):
            t = vyrcolor.Transform(srgb, prophoto, cached=cached, **ours)
            expected = numpy.rint(exact(srgb.bytes, profile_of(prophoto).bytes, pixels, 3, **reference))
            assert numpy.abs(t.apply(pixels).astype(float) - expected).max() <= 1, (ours, cached)
    # A proof changes what it shows, and the cache keeps the proof apart from the plain transform.
    plain = vyrcolor.Transform(srgb, prophoto, intent="relative").apply(pixels)
    proof = vyrcolor.Transform(srgb, prophoto, intent="relative", proofing=swop).apply(pixels)
    assert numpy.abs(plain.astype(int) - proof).max() > 10


def test_gamut_check_paints_what_the_printer_cannot_hold():
    from conftest import package_file
    swop = package_file("libgs-common", "default_cmyk.icc")
    t = vyrcolor.Transform("srgb", "srgb", intent="relative", proofing=swop, gamut_check=True,
                           alarm_colour=(65535, 0, 65535))
    assert t.gamut_check and t.proofing == vyrcolor.Profile.from_file(swop)
    colours = numpy.array([[[0, 0, 255], [0, 255, 0], [128, 128, 128], [200, 170, 150]]], numpy.uint8)
    out = t.apply(colours)[0]
    assert out[0].tolist() == [255, 0, 255] and out[1].tolist() == [255, 0, 255]
    assert out[2].tolist() != [255, 0, 255] and out[3].tolist() != [255, 0, 255]
    with pytest.raises(ValueError, match="proofing profile"):
        vyrcolor.Transform("srgb", "srgb", gamut_check=True)


def test_ink_limit_of_cmyk_output(swop):
    pixels = random_pixels((40, 40, 3), numpy.uint8, seed=9)
    free = vyrcolor.Transform(SRGB, swop).apply(pixels).astype(int)
    limited = vyrcolor.Transform(SRGB, swop, ink_limit=200).apply(pixels).astype(int)
    assert free.sum(axis=-1).max() > 2 * 255 + 8
    assert limited.sum(axis=-1).max() <= 2 * 255 + 4  # 200 % of ink, within rounding
    with pytest.raises(vyrcolor.Error):
        vyrcolor.Transform(SRGB, ADOBE, ink_limit=200).apply(pixels)
    with pytest.raises(ValueError, match="ink_limit"):
        vyrcolor.Transform(SRGB, swop, ink_limit=401)
