"""Where the package keeps the C entry points: a shared library and its headers, as NumPy's
get_include() and pybind11's say where theirs are.

    #include <ks/c_api.h>          (cc -I "$(python -c 'import pykoristar_vectorized as k; print(k.get_include())')")
    ctypes.CDLL(pykoristar_vectorized.get_library()).ks_forwards_forward_price_no_div
"""

import pathlib
import sys

_HERE = pathlib.Path(__file__).resolve().parent
_LIBRARY_NAMES = {"win32": "koristar_c.dll", "darwin": "libkoristar_c.dylib"}


def get_include() -> str:
    """The folder that holds ks/c_api.h (and ks/c_api_functions.h, its declarations, which
    cffi's cdef() reads as they stand)."""
    return str(_HERE / "include")


def get_library() -> str:
    """The path of the shared library that exports the C entry points, ks_<area>_<name>, one per
    function, and nothing else of this package."""
    path = _HERE / "lib" / _LIBRARY_NAMES.get(sys.platform, "libkoristar_c.so")
    if not path.is_file():
        raise FileNotFoundError(f"the C library of pykoristar_vectorized is missing: {path}")
    return str(path)
