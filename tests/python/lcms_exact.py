"""Little CMS's exact evaluation, called through ctypes: the unoptimised
pipeline (cmsFLAGS_NOOPTIMIZE) on double-precision samples, the reference
the library's conversions are measured against (1 code at 8 bits, 16 at 16).
Also the gray profiles the tests need, made by Little CMS."""

import ctypes

import numpy

_lcms = ctypes.CDLL("liblcms2.so.2")
_lcms.cmsOpenProfileFromMem.restype = ctypes.c_void_p
_lcms.cmsOpenProfileFromMem.argtypes = [ctypes.c_char_p, ctypes.c_uint32]
_lcms.cmsCloseProfile.argtypes = [ctypes.c_void_p]
_lcms.cmsCreateTransform.restype = ctypes.c_void_p
_lcms.cmsCreateTransform.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_uint32,
                                     ctypes.c_uint32, ctypes.c_uint32]
_lcms.cmsCreateProofingTransform.restype = ctypes.c_void_p
_lcms.cmsCreateProofingTransform.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_uint32,
                                             ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32]
_lcms.cmsDeleteTransform.argtypes = [ctypes.c_void_p]
_lcms.cmsDoTransform.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32]
_lcms.cmsBuildGamma.restype = ctypes.c_void_p
_lcms.cmsBuildGamma.argtypes = [ctypes.c_void_p, ctypes.c_double]
_lcms.cmsFreeToneCurve.argtypes = [ctypes.c_void_p]
_lcms.cmsD50_xyY.restype = ctypes.c_void_p
_lcms.cmsCreateGrayProfile.restype = ctypes.c_void_p
_lcms.cmsCreateGrayProfile.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_lcms.cmsSaveProfileToMem.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32)]

# lcms2.h: FLOAT_SH(1) | COLORSPACE_SH(PT_GRAY or PT_RGB) | CHANNELS_SH(n) | BYTES_SH(0)
_TYPE_GRAY_DBL = (1 << 22) | (3 << 16) | (1 << 3)
_TYPE_RGB_DBL = (1 << 22) | (4 << 16) | (3 << 3)
_TYPE_CMYK_DBL = (1 << 22) | (6 << 16) | (4 << 3)
_FORMATS = {1: _TYPE_GRAY_DBL, 3: _TYPE_RGB_DBL, 4: _TYPE_CMYK_DBL}
# Little CMS's float inks are percentages, its other float samples 0..1.
_SCALE = {1: 1.0, 3: 1.0, 4: 100.0}
_NOOPTIMIZE = 0x0100
_NOCACHE = 0x0040
BLACKPOINTCOMPENSATION = 0x2000
_SOFTPROOFING = 0x4000


def exact(source: bytes, destination: bytes, codes: numpy.ndarray, out_colours: int, intent: int = 0,
          flags: int = 0, proofing: bytes = None, proofing_intent: int = 1):
    """The exact result of converting `codes` (H x W x C colour samples,
    uint8 or uint16) from `source` to `destination` (profile bytes), as
    floats in output codes (0..255 or 0..65535), clipped as integers clip.
    `flags` adds Little CMS's (BLACKPOINTCOMPENSATION); with `proofing`
    (profile bytes) a soft proof through it."""
    top = 255.0 if codes.dtype == numpy.uint8 else 65535.0
    in_colours = codes.shape[-1]
    a = _lcms.cmsOpenProfileFromMem(source, len(source))
    b = _lcms.cmsOpenProfileFromMem(destination, len(destination))
    assert a and b, "Little CMS does not open a reference profile"
    p = _lcms.cmsOpenProfileFromMem(proofing, len(proofing)) if proofing else None
    formats = (_FORMATS[in_colours], _FORMATS[out_colours])
    if p:
        t = _lcms.cmsCreateProofingTransform(a, formats[0], b, formats[1], p, intent, proofing_intent,
                                             _NOOPTIMIZE | _NOCACHE | _SOFTPROOFING | flags)
    else:
        t = _lcms.cmsCreateTransform(a, formats[0], b, formats[1], intent, _NOOPTIMIZE | _NOCACHE | flags)
    assert t, "Little CMS builds no exact transform"
    try:
        flat = numpy.ascontiguousarray(codes.reshape(-1, in_colours), dtype=numpy.float64) / top * _SCALE[in_colours]
        result = numpy.empty((flat.shape[0], out_colours), numpy.float64)
        _lcms.cmsDoTransform(t, flat.ctypes.data, result.ctypes.data, flat.shape[0])
        result /= _SCALE[out_colours]
    finally:
        _lcms.cmsDeleteTransform(t)
        _lcms.cmsCloseProfile(a)
        _lcms.cmsCloseProfile(b)
        if p:
            _lcms.cmsCloseProfile(p)
    return numpy.clip(result, 0.0, 1.0).reshape(codes.shape[:-1] + (out_colours,)) * top


def gray_profile(gamma: float) -> bytes:
    """A gray display profile of a pure power curve, D50 white."""
    curve = _lcms.cmsBuildGamma(None, gamma)
    profile = _lcms.cmsCreateGrayProfile(_lcms.cmsD50_xyY(), curve)
    size = ctypes.c_uint32(0)
    _lcms.cmsSaveProfileToMem(profile, None, ctypes.byref(size))
    buffer = ctypes.create_string_buffer(size.value)
    _lcms.cmsSaveProfileToMem(profile, buffer, ctypes.byref(size))
    _lcms.cmsCloseProfile(profile)
    _lcms.cmsFreeToneCurve(curve)
    return buffer.raw[: size.value]
