"""Koristar on arrays: every pykoristar function, element-wise over NumPy arrays.

The submodules equity, options, forwards and rates hold the functions of the
same names, parameters and defaults as pykoristar's, taking array-likes that
broadcast against each other, plus NumPy's keyword-only out= and where=. Each
element is computed by the same C++ function as the scalar call: same bits.
Each function is a thin front to a NumPy ufunc, so Dask, pandas and xarray
inputs work as with NumPy's own ufuncs.

Large calls are split across a pool of threads (get_num_threads and
set_num_threads, the PYKORISTAR_NUM_THREADS environment variable, threadpoolctl);
the bits do not depend on the number of threads.

The C entry points of the same functions are a shared library of the package:
get_library() gives its path and get_include() the folder of its header.

sensitivities(function, *args) gives a function's value and its first partial derivatives;
accepted(function, *args) where the core accepts each element, for where=.
"""

import importlib

from pykoristar_vectorized import _catalogue, _threads
from pykoristar_vectorized._c_library import get_include, get_library
from pykoristar_vectorized._threads import get_num_threads, set_num_threads

_AREAS = tuple(_catalogue.AREAS)

__all__ = [*_AREAS, "get_num_threads", "set_num_threads", "get_include", "get_library", "sensitivities",
           "Sensitivities", "accepted"]

_threads.apply_environment()
_threads.register_with_threadpoolctl()


def __getattr__(name):
    # The areas load on first use: a process that only needs the package for Numba's compiled
    # calls or the C library does not import the array functions.
    if name in _AREAS:
        return importlib.import_module(f"{__name__}.{name}")
    if name in ("sensitivities", "Sensitivities"):
        return getattr(importlib.import_module(f"{__name__}._sensitivities"), name)
    if name == "accepted":
        return importlib.import_module(f"{__name__}._acceptance").accepted
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__():
    return sorted(set(globals()) | set(__all__))
