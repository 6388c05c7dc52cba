"""Image files through the tool's core: the same code as ``vyrcolor-cli``.

``convert_file`` converts one image file into another as
``vyrcolor-cli convert`` does (the same bytes): the source profile found as
the tool finds it, the metadata kept, the output written under a temporary
name and renamed into place only once complete. ``info`` describes files as
``vyrcolor-cli info --json`` does. ``read_image`` and ``write_image`` move
whole images between files and numpy arrays with their profile and metadata.
"""

import json
import os
import time
from typing import Any, Dict, Optional, Tuple

import numpy

from . import _vyrcolor
from ._vyrcolor import Profile

# convert_file's keywords and the options of vyrcolor-cli convert they are.
_CONVERT_OPTIONS = {
    "from_": "--from",
    "engine": "--engine",
    "intent": "--intent",
    "threads": "--threads",
    "compress": "--compress",
    "png_level": "--png-level",
    "quality": "--quality",
    "subsampling": "--subsampling",
    "max_pixels": "--max-pixels",
    "page": "--page",
    "gamut_warning": "--gamut-warning",
}

# The tool's TIFF compressions by name, as --compress takes them.
_TIFF_COMPRESSIONS = {"none": 1, "lzw": 5, "deflate": 8, "zstd": 50000}


def _path_word(path) -> str:
    """A path as a word of the tool's command line (not taken for an option)."""
    text = os.fspath(path)
    return "./" + text if text.startswith("-") else text


def _as_profile(value) -> Profile:
    """A Profile, a named profile's name or a profile file's path, as a Profile."""
    if isinstance(value, Profile):
        return value
    try:
        return Profile.named(value)
    except ValueError:
        return Profile.from_file(value)


def _profile_word(profile) -> str:
    if isinstance(profile, Profile):
        if profile.name:
            return profile.name
        if profile.path:
            return profile.path
        raise ValueError("a profile made from bytes has no name the tool takes: save it to a file first")
    return _path_word(profile)


def _option_words(options: Dict[str, Any], known: Dict[str, str]) -> list:
    words = []
    for key, value in options.items():
        if key not in known:
            raise TypeError(f"unknown option {key!r}; the options are {', '.join(sorted(known))}")
        if value is None:
            continue
        if key == "from_":
            value = _profile_word(value)
        elif key == "gamut_warning":
            value = _path_word(value)
        words += [known[key], str(value)]
    return words


def info(path, from_=None, engine: str = "lcms") -> Dict[str, Any]:
    """What ``vyrcolor-cli info --json PATH`` says of an image or profile file,
    as a dict with the same fields. ``from_`` is the profile assumed when the
    image declares none (``--from``). vyrcolor.Error when the file is neither
    an image that reads nor a profile; OSError when it cannot be opened."""
    words = [_path_word(path)] + _option_words({"from_": from_, "engine": engine},
                                               {"from_": "--from", "engine": "--engine"})
    documents, problems = _vyrcolor._describe_words(words)
    if problems:
        message = problems[0]
        if ": cannot open (" in message and not os.path.exists(os.fspath(path)):
            raise FileNotFoundError(2, message)
        raise _vyrcolor.Error(message)
    return json.loads(documents[0])


def convert_file(src, dst, to="srgb", **options) -> Dict[str, Any]:
    """Converts the image file ``src`` into ``dst`` (its kind from its name's
    ending, as the tool takes them) to the profile ``to``, as ``vyrcolor-cli convert src dst --to TO``
    does, byte for byte. ``to`` and ``from_`` are a Profile from a file or a
    named one, a named profile's name ('srgb', 'adobergb', 'displayp3', ...)
    or a profile file's path. Keyword options, each the tool's option of that name:
    ``from_`` (--from), ``engine``, ``intent``, ``threads``, ``compress``,
    ``png_level``, ``quality``, ``subsampling``, ``max_pixels``, ``page``,
    ``gamut_warning``.

    Returns what was done: the source profile and how it was found (as
    ``info`` reports it), the destination profile, the image's size, the
    output's size in bytes, the time taken and the tool's summary line.
    Raises vyrcolor.Error with the tool's message when the file is not
    converted; ``dst`` is then as it was (no partial file is left).
    """
    started = time.perf_counter()
    words = [_path_word(src), _path_word(dst), "--to", _profile_word(to)]
    words += _option_words(options, _CONVERT_OPTIONS)
    summary = _vyrcolor._convert_words(words)
    seconds = time.perf_counter() - started
    # What the source declares, found as convert found it (the same chain).
    described = info(src, from_=options.get("from_"), engine=options.get("engine") or "lcms")
    profile = described.get("profile", {})
    return {
        "input": os.fspath(src),
        "output": os.fspath(dst),
        "source_profile": profile.get("description", ""),
        "profile_source": described.get("profileSource", ""),
        "destination_profile": _as_profile(to).description,
        "width": described.get("width"),
        "height": described.get("height"),
        "bits": described.get("bitsPerSample"),
        "pages": described.get("pages"),
        "input_bytes": os.path.getsize(os.fspath(src)),
        "output_bytes": os.path.getsize(os.fspath(dst)),
        "seconds": seconds,
        "summary": summary,
    }


def read_image(path, max_pixels: int = 1 << 28) -> Tuple[numpy.ndarray, Profile, Dict[str, Any]]:
    """Reads an image file (any the tool reads) whole: its pixels as an array (H x W x 3
    RGB, H x W x 4 RGBA, H x W gray, H x W x 2 gray and alpha; uint8 or
    uint16), the profile it declares as ``convert`` finds it (embedded, else
    its Exif colour space, else built-in sRGB, or the built-in gray for gray
    pixels), and its metadata as a dict (``exif`` bytes, ``xmp`` text,
    ``iptc`` bytes, ``orientation``, ``resolution`` and a ``summary`` for a
    person), which ``write_image`` takes back."""
    return _vyrcolor._read_image(os.fspath(path), int(max_pixels))


def write_image(path, array: numpy.ndarray, profile, metadata: Optional[Dict[str, Any]] = None,
                **encoding) -> None:
    """Writes an array (shaped as ``read_image`` gives them, uint8 or uint16)
    into an image file of the kind the name's ending says (as the tool writes them), embedding
    ``profile`` (a Profile or what Transform takes) and, when given, the
    metadata of ``read_image`` (Exif, XMP, IPTC, resolution), as convert
    writes them. Keyword options: ``png_level`` (0-9), ``quality`` (1-100),
    ``subsampling`` (444, 422, 420), ``compress`` ('none', 'lzw', 'deflate',
    'zstd'). The file is written under a temporary name and renamed into
    place once complete. A JPEG holds 8-bit samples without alpha."""
    array = numpy.asarray(array)
    if array.dtype not in (numpy.uint8, numpy.uint16) or not array.dtype.isnative:
        raise TypeError(f"array: uint8 or uint16 samples are wanted, not {array.dtype}")
    if array.ndim == 3 and array.shape[2] == 1:
        array = array[..., 0]
    if not (array.ndim == 2 or (array.ndim == 3 and array.shape[2] in (2, 3, 4))):
        raise ValueError(f"array of shape {array.shape}: H x W, H x W x 2, H x W x 3 or H x W x 4")
    profile = _as_profile(profile)
    gray = array.ndim == 2 or array.shape[2] == 2
    if (profile.colour_space == "GRAY") != gray:
        raise ValueError(f"a {profile.colour_space} profile for {'gray' if gray else 'RGB'} pixels")
    options = {}
    for key, value in encoding.items():
        if key == "compress":
            if value not in _TIFF_COMPRESSIONS:
                raise ValueError(f"compress: one of {', '.join(_TIFF_COMPRESSIONS)}")
            options["compression"] = _TIFF_COMPRESSIONS[value]
        elif key in ("png_level", "quality", "subsampling"):
            options[key] = int(value)
        else:
            raise TypeError(f"unknown option {key!r}; the options are compress, png_level, quality, subsampling")
    _vyrcolor._write_image(os.fspath(path), numpy.ascontiguousarray(array), profile, metadata, options)
