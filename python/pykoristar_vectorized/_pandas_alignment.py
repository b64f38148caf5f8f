"""pandas Series as pandas' own ufuncs take them: aligned on their indexes before any row is read.

Every Series argument is aligned on the union of their indexes (NA where a label is missing),
whatever their dtypes; plain arrays and scalars broadcast by position.
"""

import numpy as np


def aligned(arguments, where, pandas):
    """The arguments and where= with every pandas Series aligned as pandas aligns a ufunc's inputs.

    Two Series align with an outer join, more on the union of their indexes. A NumPy-backed
    numeric Series first becomes the nullable kind with nothing missing, so that a label
    missing from it is NA (its NaN values stay values).
    """
    everything = [*arguments, where]
    positions = [i for i, value in enumerate(everything) if isinstance(value, pandas.Series)]
    if not positions:
        return arguments, where
    series = [_nullable(everything[i], pandas) for i in positions]
    if len(series) == 2 and not series[0].index.equals(series[1].index):
        series = list(series[0].align(series[1], join="outer"))
    elif len(series) > 2 and not all(s.index.equals(series[0].index) for s in series[1:]):
        index = series[0].index
        for other in series[1:]:
            index = index.union(other.index)
        series = [s.reindex(index) for s in series]
    for i, aligned in zip(positions, series):
        everything[i] = aligned
    return everything[:-1], everything[-1]


def _nullable(series, pandas):
    """A NumPy-backed Series of numbers or booleans as the nullable kind with nothing missing."""
    if not isinstance(series.dtype, np.dtype) or series.dtype.kind not in "biuf":
        return series
    values = series.to_numpy()
    nothing = np.zeros(len(values), dtype=bool)
    if series.dtype.kind == "f":
        array = pandas.arrays.FloatingArray(values.astype(np.float64, copy=False), nothing)
    elif series.dtype.kind == "b":
        array = pandas.arrays.BooleanArray(values, nothing)
    else:
        array = pandas.arrays.IntegerArray(values, nothing)
    return pandas.Series(array, index=series.index, name=series.name, copy=False)
