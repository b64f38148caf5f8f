"""The array twin of every scalar function, and inputs that exercise both."""

import numpy as np

import pykoristar_vectorized
from registry import FUNCTIONS

TWINS = [
    (function, getattr(getattr(pykoristar_vectorized, function.function.__module__.rsplit(".", 1)[1]), function.name))
    for function in FUNCTIONS
]

# Special doubles: signed zeros, infinities, NaN, subnormals, the extremes, and ordinary values.
SPECIALS = np.array([
    0.0, -0.0, np.inf, -np.inf, np.nan, 5e-324, -5e-324, 2.2250738585072014e-308, 1e-300, -1e-300,
    1.7976931348623157e308, -1.7976931348623157e308, 1e300, 710.0, -745.5, 1.0, -1.0, 0.5, 0.05, -0.05,
    2.0, 3.0, 12.0, 100.0, -100.0, 1e-8, 0.999999, 1.0000001,
])
COUNTS = np.array([1, 2, 4, 12, 52, 365, 0, -1, -12, 2**31 - 1, -2**31], dtype=np.int64)


def bits(values):
    """The bit patterns of float64 values (a bool array is returned as it is)."""
    values = np.asarray(values)
    return values if values.dtype == np.bool_ else values.astype(np.float64, copy=False).view(np.uint64)


def random_arguments(function, count, rng, series_length=None):
    """`count` argument rows for a scalar function: specials mixed with random floats.

    Float parameters give arrays of shape (count,), `m` an int64 array, series
    parameters arrays of shape (count, length) (the same length for both Value Line series).
    """
    length = rng.integers(0, 6) if series_length is None else series_length
    arguments = []
    for _, kind, _ in function.parameters:
        if kind == "int":
            arguments.append(rng.choice(COUNTS, count))
        elif kind == "series":
            shape = (count, length)
            arguments.append(np.where(rng.random(shape) < 0.3, rng.choice(SPECIALS, shape),
                                      rng.normal(50.0, 40.0, shape)))
        else:
            arguments.append(np.where(rng.random(count) < 0.6, rng.choice(SPECIALS, count),
                                      rng.normal(0.0, 10.0, count)))
    return arguments


def scalar_rows(function, arguments):
    """Call the scalar function on each row; return the results and which rows it refused."""
    count = len(arguments[0])
    results, refused = [], np.zeros(count, dtype=bool)
    for i in range(count):
        row = [a[i].tolist() if a.ndim > 1 else a[i].item() for a in arguments]
        try:
            results.append(function(*row))
        except ValueError:
            refused[i] = True
            results.append((np.nan, np.nan) if function.__name__ == "payoff_binomial_call" else np.nan)
    return results, refused
