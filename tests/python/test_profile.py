"""vyrcolor.Profile: the built-in profiles, files and bytes, identity as the
library decides it, and the refusals."""

import hashlib
import pickle

import pytest

import vyrcolor
from conftest import package_file


def test_builtin_profiles():
    srgb, adobe = vyrcolor.Profile.srgb(), vyrcolor.Profile.adobe_rgb()
    assert len(srgb.bytes) == 3144 and len(adobe.bytes) == 560
    assert srgb.is_srgb and not srgb.is_adobe_rgb
    assert adobe.is_adobe_rgb and not adobe.is_srgb
    assert (srgb.colour_space, srgb.device_class) == ("RGB", "mntr")
    assert "sRGB" in srgb.description and "Adobe RGB" in adobe.description
    assert srgb.source == "built-in" and srgb.path is None
    assert srgb == vyrcolor.Profile.named("sRGB") == vyrcolor.Profile.named("srgb")
    assert adobe == vyrcolor.Profile.named("adobergb")
    assert srgb != adobe and srgb != "srgb"


def test_identity_is_the_bytes():
    srgb = vyrcolor.Profile.srgb()
    same_bytes = vyrcolor.Profile.from_bytes(bytearray(srgb.bytes))
    assert same_bytes == srgb and same_bytes.is_srgb and same_bytes.source == "bytes"
    assert same_bytes.hash == srgb.hash and hash(same_bytes) == hash(srgb)
    assert srgb.digest == hashlib.sha256(srgb.bytes).digest()
    # colord's sRGB is another profile of the same colour space.
    colord = vyrcolor.Profile.from_file(package_file("colord-data", "sRGB.icc"))
    assert colord != srgb and not colord.is_srgb
    assert colord.source == "file" and colord.path.endswith("sRGB.icc")
    assert 5 <= colord.hash < 2**31 and colord.hash != srgb.hash
    assert {srgb, same_bytes, colord} == {srgb, colord}


def test_real_profiles(gray22, tmp_path):
    gray = vyrcolor.Profile.from_file(gray22)
    assert gray.colour_space == "GRAY"
    prophoto = vyrcolor.Profile.from_file(package_file("colord-data", "ProPhotoRGB.icc"))
    assert prophoto.colour_space == "RGB" and "ProPhoto" in prophoto.description
    lab = vyrcolor.Profile.from_file(package_file("icc-profiles-free", "ITULab.icc"))
    assert lab.colour_space == "Lab"
    # os.PathLike paths.
    copy = tmp_path / "copy.icc"
    copy.write_bytes(prophoto.bytes)
    assert vyrcolor.Profile.from_file(copy) == prophoto


def test_pickled_profiles_come_back_the_same(gray22):
    for profile in [vyrcolor.Profile.srgb(), vyrcolor.Profile.adobe_rgb(), vyrcolor.Profile.from_file(gray22),
                    vyrcolor.Profile.from_bytes(vyrcolor.Profile.srgb().bytes)]:
        back = pickle.loads(pickle.dumps(profile))
        assert back == profile
        assert (back.source, back.path, back.bytes) == (profile.source, profile.path, profile.bytes)


def test_refusals(tmp_path):
    with pytest.raises(FileNotFoundError):
        vyrcolor.Profile.from_file(tmp_path / "missing.icc")
    not_a_profile = tmp_path / "text.icc"
    not_a_profile.write_bytes(b"not a profile" * 20)
    with pytest.raises(vyrcolor.Error, match="not an ICC profile"):
        vyrcolor.Profile.from_file(not_a_profile)
    with pytest.raises(vyrcolor.Error, match="not an ICC profile"):
        vyrcolor.Profile.from_bytes(b"")
    with pytest.raises(vyrcolor.Error, match="not an ICC profile"):
        vyrcolor.Profile.from_bytes(vyrcolor.Profile.srgb().bytes[:200])
    with pytest.raises(ValueError, match="srgb"):
        vyrcolor.Profile.named("display-p4")
    with pytest.raises(TypeError):
        vyrcolor.Profile.from_bytes(12)
    assert issubclass(vyrcolor.Error, RuntimeError)


def test_the_library_s_named_profiles():
    for name, other in [("srgb", "sRGB"), ("adobergb", "AdobeRGB"), ("displayp3", "DisplayP3"),
                        ("rec2020", "Rec2020"), ("rec709", "Rec709"), ("prophoto", "ProPhoto"),
                        ("linear-srgb", "LinearSRGB")]:
        profile = vyrcolor.Profile.named(name)
        assert profile == vyrcolor.Profile.named(other) and profile.name == name
        assert profile.source == "built-in" and profile.colour_space == "RGB" and profile.bytes
        assert pickle.loads(pickle.dumps(profile)).name == name
        assert vyrcolor.Profile.from_bytes(profile.bytes) == profile
    assert vyrcolor.Profile.named("displayp3") != vyrcolor.Profile.srgb()
    assert vyrcolor.Profile.from_bytes(vyrcolor.Profile.srgb().bytes).name is None
