"""The generated corpus of calls: arguments that mix the special doubles with random ones.

scripts/corpus-digest digests the scalar module's results over it (tests/corpus-digests.txt keeps
the Linux build's), and the tests compare every front with the scalar module on it. A change here
changes the digests: write them anew with make regenerate.
"""

import numpy as np

# Special doubles: signed zeros, infinities, NaN, subnormals, the extremes, and ordinary values.
SPECIALS = np.array([
    0.0, -0.0, np.inf, -np.inf, np.nan, 5e-324, -5e-324, 2.2250738585072014e-308, 1e-300, -1e-300,
    1.7976931348623157e308, -1.7976931348623157e308, 1e300, 710.0, -745.5, 1.0, -1.0, 0.5, 0.05, -0.05,
    2.0, 3.0, 12.0, 100.0, -100.0, 1e-8, 0.999999, 1.0000001,
])
COUNTS = np.array([1, 2, 4, 12, 52, 365, 0, -1, -12, 2**31 - 1, -2**31], dtype=np.int64)


def random_arguments(function, count, rng, series_length=None):
    """`count` argument rows for a scalar function: specials mixed with random floats.

    Value parameters give arrays of shape (count,), integer ones int64 arrays, series
    parameters arrays of shape (count, length) (the same length for both Value Line series).
    """
    length = rng.integers(0, 6) if series_length is None else series_length
    arguments = []
    for kind in function.kinds:
        if kind == "integer":
            arguments.append(rng.choice(COUNTS, count))
        elif kind == "series":
            shape = (count, length)
            arguments.append(np.where(rng.random(shape) < 0.3, rng.choice(SPECIALS, shape),
                                      rng.normal(50.0, 40.0, shape)))
        else:
            arguments.append(np.where(rng.random(count) < 0.6, rng.choice(SPECIALS, count),
                                      rng.normal(0.0, 10.0, count)))
    return arguments
