"""Image files through the tool's core: convert_file gives the bytes of
vyrcolor-cli convert, info its --json fields, and read_image / write_image
move images, profiles and metadata between files and arrays."""

import json
import os
import subprocess

import numpy
import pytest
from PIL import Image

import vyrcolor
from conftest import package_file, random_pixels

CLI = os.environ["VYR_CLI"]


def cli(*words):
    return subprocess.run([CLI, *words], capture_output=True, text=True)


@pytest.fixture(scope="module")
def sources(tmp_path_factory):
    """Files made by Pillow and by the module: (name, path)."""
    folder = tmp_path_factory.mktemp("sources")
    prophoto = vyrcolor.Profile.from_file(package_file("colord-data", "ProPhotoRGB.icc"))
    made = {}
    made["png"] = folder / "adobe.png"
    Image.fromarray(random_pixels((40, 56, 3), numpy.uint8)).save(made["png"], icc_profile=vyrcolor.Profile.adobe_rgb().bytes)
    made["jpeg"] = folder / "camera.jpg"
    exif = Image.Exif()
    exif[0x0110] = "Test camera"  # Model
    exif[0x0112] = 1              # Orientation
    Image.fromarray(random_pixels((48, 64, 3), numpy.uint8, seed=3)).save(made["jpeg"], quality=90, exif=exif)
    made["gray"] = folder / "gray.png"
    Image.fromarray(random_pixels((30, 20), numpy.uint8)).save(made["gray"])
    made["tiff16"] = folder / "wide.tif"
    vyrcolor.write_image(made["tiff16"], random_pixels((24, 36, 4), numpy.uint16), prophoto)
    return {k: str(v) for k, v in made.items()}


CONVERSIONS = [
    ("png", "out.png", "srgb", {}),
    ("png", "out.tif", "adobergb", {"compress": "lzw", "intent": "relative"}),
    ("jpeg", "out.jpg", "adobergb", {"quality": 80, "subsampling": 444}),
    ("gray", "out.png", "srgb", {}),
    ("tiff16", "out.tif", "srgb", {"engine": "icm"}),
    ("tiff16", "out.png", "adobergb", {"png_level": 9, "threads": 3}),
    ("png", "out.webp", "displayp3", {"quality": 80}),
]


@pytest.mark.parametrize("source,name,to,options", CONVERSIONS,
                         ids=[f"{c[0]}-{c[1]}-{'-'.join(c[3])}" for c in CONVERSIONS])
def test_convert_file_writes_the_bytes_of_the_tool(sources, tmp_path, source, name, to, options):
    ours, theirs = tmp_path / ("ours-" + name), tmp_path / ("tool-" + name)
    record = vyrcolor.convert_file(sources[source], ours, to=to, **options)
    words = []
    for key, value in options.items():
        words += ["--" + key.replace("_", "-"), str(value)]
    run = cli("convert", sources[source], str(theirs), "--to", to, *words)
    assert run.returncode == 0, run.stderr
    assert ours.read_bytes() == theirs.read_bytes()
    assert record["summary"] == run.stdout.strip().replace(str(theirs), str(ours))
    assert record["output_bytes"] == ours.stat().st_size
    assert record["seconds"] > 0 and record["pages"] == 1


def test_what_convert_file_reports(sources, tmp_path):
    record = vyrcolor.convert_file(sources["png"], tmp_path / "a.png", to=vyrcolor.Profile.srgb())
    assert (record["source_profile"], record["profile_source"]) == ("Adobe RGB (1998) built-in", "embedded")
    assert record["destination_profile"] == vyrcolor.Profile.srgb().description
    assert (record["width"], record["height"], record["bits"]) == (56, 40, 8)
    untagged = vyrcolor.convert_file(sources["jpeg"], tmp_path / "b.jpg", to="srgb", from_="adobergb")
    assert (untagged["profile_source"], untagged["source_profile"]) == ("fallback", "Adobe RGB (1998) built-in")


def test_convert_file_failures_leave_nothing(tmp_path, sources):
    broken = tmp_path / "broken.png"
    broken.write_bytes(open(sources["png"], "rb").read()[:300])
    target = tmp_path / "target.png"
    target.write_bytes(b"kept")
    with pytest.raises(vyrcolor.Error, match="broken.png"):
        vyrcolor.convert_file(broken, target)
    assert target.read_bytes() == b"kept"
    assert [p.name for p in tmp_path.iterdir()] != [] and not list(tmp_path.glob(".*vyrtmp*"))
    with pytest.raises(vyrcolor.Error, match="cannot open"):
        vyrcolor.convert_file(tmp_path / "missing.png", tmp_path / "x.png")
    with pytest.raises(vyrcolor.Error, match=r"must end in \.png, \.tif"):
        vyrcolor.convert_file(sources["png"], tmp_path / "x.bmp")
    with pytest.raises(ValueError, match="--quality takes a whole number from 1 to 100"):
        vyrcolor.convert_file(sources["png"], tmp_path / "x.jpg", quality=500)
    with pytest.raises(TypeError, match="unknown option 'colour'"):
        vyrcolor.convert_file(sources["png"], tmp_path / "x.jpg", colour="red")
    assert not (tmp_path / "x.jpg").exists()


@pytest.mark.parametrize("name", ["png", "jpeg", "gray", "tiff16"])
def test_info_gives_the_fields_of_info_json(sources, name):
    run = cli("info", "--json", sources[name])
    assert run.returncode == 0, run.stderr
    assert vyrcolor.info(sources[name]) == json.loads(run.stdout)


def test_info_of_a_profile_and_refusals(tmp_path):
    path = package_file("colord-data", "ProPhotoRGB.icc")
    described = vyrcolor.info(path, engine="icm")
    assert described["kind"] == "profile" and described["profile"]["engine"] == "icm"
    assert described == json.loads(cli("info", "--json", "--engine", "icm", path).stdout)
    with pytest.raises(FileNotFoundError):
        vyrcolor.info(tmp_path / "missing.png")
    junk = tmp_path / "junk.png"
    junk.write_bytes(b"neither")
    with pytest.raises(vyrcolor.Error, match="neither an ICC profile nor an image"):
        vyrcolor.info(junk)


@pytest.mark.parametrize("name,shape,dtype", [
    ("rgb16.png", (20, 30, 3), numpy.uint16),
    ("rgba8.tif", (20, 30, 4), numpy.uint8),
    ("gray16.tif", (20, 30), numpy.uint16),
    ("graya8.png", (20, 30, 2), numpy.uint8),
])
def test_write_and_read_images(tmp_path, gray22, name, shape, dtype):
    gray = len(shape) == 2 or shape[2] == 2
    profile = vyrcolor.Profile.from_file(gray22 if gray else package_file("colord-data", "ProPhotoRGB.icc"))
    pixels = random_pixels(shape, dtype)
    vyrcolor.write_image(tmp_path / name, pixels[::-1][::-1], profile)
    back, declared, metadata = vyrcolor.read_image(tmp_path / name)
    numpy.testing.assert_array_equal(back, pixels)
    assert declared == profile and metadata["bits"] == 8 * numpy.dtype(dtype).itemsize


def test_metadata_travels_from_read_image_to_write_image(sources, tmp_path):
    pixels, profile, metadata = vyrcolor.read_image(sources["jpeg"])
    assert profile.is_srgb and metadata["format"] == "JPEG" and metadata["exif"]
    assert metadata["summary"]["camera"] == "Test camera" and metadata["orientation"] == 1
    converted = vyrcolor.Transform(profile, "adobergb").apply(pixels)
    vyrcolor.write_image(tmp_path / "out.tif", converted, vyrcolor.Profile.adobe_rgb(), metadata)
    described = vyrcolor.info(tmp_path / "out.tif")
    assert described["metadata"]["exifTags"] > 0
    assert described["metadata"]["summary"]["camera"] == "Test camera"
    assert described["metadata"]["interopIndex"] == "R03"  # Adobe RGB (1998), as convert writes it
    assert described["profile"]["description"] == vyrcolor.Profile.adobe_rgb().description
    # And Pillow reads what was written.
    assert Image.open(tmp_path / "out.tif").size == (64, 48)


def test_write_image_refusals(tmp_path, gray22):
    rgb = numpy.zeros((4, 4, 3), numpy.uint8)
    with pytest.raises(TypeError, match="uint8 or uint16"):
        vyrcolor.write_image(tmp_path / "a.png", rgb.astype(numpy.float32), "srgb")
    with pytest.raises(ValueError, match="GRAY profile for RGB pixels"):
        vyrcolor.write_image(tmp_path / "a.png", rgb, gray22)
    with pytest.raises(ValueError, match=r"must end in \.png, \.tif"):
        vyrcolor.write_image(tmp_path / "a.gif", rgb, "srgb")
    with pytest.raises(ValueError, match="shape"):
        vyrcolor.write_image(tmp_path / "a.png", numpy.zeros((4, 4, 5), numpy.uint8), "srgb")
    assert not list(tmp_path.iterdir())
