"""The array twin of every scalar function, and inputs that exercise both."""

import numpy as np

import pykoristar_vectorized
from corpus import SPECIALS, random_arguments  # noqa: F401  (the tests' inputs, from scripts/corpus.py)
from registry import FUNCTIONS

TWINS = [
    (function, getattr(getattr(pykoristar_vectorized, function.area), function.name))
    for function in FUNCTIONS
]


def bits(values):
    """The bit patterns of float64 values, every NaN as one pattern (a bool array is returned as it
    is): the sign and payload of a NaN made from two NaNs depend on the order of a commutative
    operation's operands, which the compiler picks for the scalar function and the four-lane loops
    pick for the arrays."""
    values = np.asarray(values)
    if values.dtype == np.bool_:
        return values
    patterns = values.astype(np.float64, copy=False).view(np.uint64).copy()
    patterns[np.isnan(values)] = np.float64(np.nan).view(np.uint64)
    return patterns


def scalar_rows(function, arguments):
    """Call the function's scalar one on each row; return the results (NaN, or a pair of them,
    where refused) and which rows it refused."""
    count = len(arguments[0])
    results, refused = [], np.zeros(count, dtype=bool)
    for i in range(count):
        row = [a[i].tolist() if a.ndim > 1 else a[i].item() for a in arguments]
        try:
            results.append(function.scalar(*row))
        except ValueError:
            refused[i] = True
            results.append((np.nan, np.nan) if function.result == "pair" else np.nan)
    return results, refused
