"""Koristar on arrays: every pykoristar function, element-wise over NumPy arrays.

The submodules equity, options, forwards and rates hold the functions of the
same names, parameters and defaults as pykoristar's, taking array-likes that
broadcast against each other, plus NumPy's keyword-only out= and where=. Each
element is computed by the same C++ function as the scalar call: same bits.
Each function is a thin front to a NumPy ufunc, so Dask, pandas and xarray
inputs work as with NumPy's own ufuncs.
"""

from pykoristar_vectorized import equity, forwards, options, rates

__all__ = ["equity", "options", "forwards", "rates"]
