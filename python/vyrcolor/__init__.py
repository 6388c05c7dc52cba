"""The vyrcolor colour-management library for Python.

Profiles (``Profile``) and transforms (``Transform``) over numpy arrays of
8- and 16-bit pixels, converted on every core with the GIL released; image files through the
same code as the command-line tool (``convert_file``, ``info``,
``read_image``, ``write_image``); and batches of files across the workers
of a Dask cluster (``vyrcolor.batch``).

    >>> import numpy, vyrcolor
    >>> t = vyrcolor.Transform(vyrcolor.Profile.srgb(), vyrcolor.Profile.adobe_rgb())
    >>> t.apply(numpy.zeros((2, 2, 3), numpy.uint8)).shape
    (2, 2, 3)
"""

from ._vyrcolor import Error, Profile, Transform
from .files import convert_file, info, read_image, write_image

try:
    from ._vyrcolor import __version__
except ImportError:  # built without a version
    __version__ = "0"

__all__ = ["Error", "Profile", "Transform", "convert_file", "info", "read_image", "write_image", "__version__"]
