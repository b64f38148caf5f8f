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
"""

from pykoristar_vectorized import _threads, equity, forwards, options, rates
from pykoristar_vectorized._threads import get_num_threads, set_num_threads

__all__ = ["equity", "options", "forwards", "rates", "get_num_threads", "set_num_threads"]

_threads.apply_environment()
_threads.register_with_threadpoolctl()
