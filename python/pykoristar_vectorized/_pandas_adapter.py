"""pandas for the column front: nullable and Arrow-backed Series to NumPy and back, aligned first.

Every Series argument is aligned on the union of their indexes (NA where a label is missing),
whatever their dtypes, as pandas' own ufuncs take them; plain arrays and scalars broadcast by
position. A NumPy-backed Series of numbers is a column with nothing missing.
"""

import numpy as np

from pykoristar_vectorized import _arrow_adapter, _column_values, _optional


def values(series, function, position):
    """(values, valid) of a nullable or Arrow-backed Series for the parameter at `position`."""
    pandas = _optional.pandas()
    array = series.array
    if isinstance(array, pandas.arrays.ArrowExtensionArray):
        return _arrow_adapter.values(array.__arrow_array__(), function, position)
    kind = function.kinds[position]
    if kind != "series" and isinstance(array, (pandas.arrays.IntegerArray, pandas.arrays.FloatingArray)):
        name = str(series.dtype).lower()
        if kind == "integer" and name not in _column_values.INTEGER_TYPES:
            _column_values.refuse(function, position, series.dtype)
        data = array._data.astype(np.int64 if kind == "integer" else np.float64, copy=False)
        mask = array._mask
        if not mask.any():
            return data, None
        return np.where(mask, 0, data), ~mask
    _column_values.refuse(function, position, series.dtype)


def where_mask(where):
    """A boolean Series as where=: a missing value there counts as false."""
    return where.fillna(False).to_numpy(dtype=bool)


def column(results, valid, index, name, arrow_backed):
    """The results as Series on `index` (a pair as two), missing where `valid` is false."""
    pandas = _optional.pandas()
    columns = []
    for result in results:
        if arrow_backed:
            array = pandas.arrays.ArrowExtensionArray(_arrow_adapter.column([result], valid, chunked=True))
        elif result.dtype == np.bool_:
            array = pandas.arrays.BooleanArray(result, ~valid)
        else:
            array = pandas.arrays.FloatingArray(result, ~valid)
        columns.append(pandas.Series(array, index=index, name=name, copy=False))
    return tuple(columns) if len(columns) == 2 else columns[0]


def list_column(result, valid, index, name):
    """A series parameter's partials as a Series of arrays (one per row, of its series' length),
    missing where `valid` is false."""
    pandas = _optional.pandas()
    if isinstance(result, _column_values.Ragged):  # each row a view of the flat values
        rows = np.split(result.flat, result.bounds()[1:-1]) if len(result.lengths) else []
    else:
        rows = list(result)
    # fromiter makes a cell of each array, where an array of a list of equal-length arrays would stack them
    cells = np.fromiter(rows, dtype=object, count=len(rows))
    cells[~valid] = None
    return pandas.Series(cells, index=index, name=name, dtype=object, copy=False)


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
