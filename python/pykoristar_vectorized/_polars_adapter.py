"""Polars for the column front: Series to NumPy and back (expressions: _polars_expressions)."""

import numpy as np

from pykoristar_vectorized import _column_values, _optional


def values(series, function, position):
    """(values, valid) of a Series for the parameter at `position`."""
    polars = _optional.polars()
    kind = function.kinds[position]
    dtype = series.dtype
    if dtype == polars.Null:
        return _column_values.all_null(len(series), kind)
    if kind == "series":
        if isinstance(dtype, polars.Array):
            series = series.cast(polars.List(dtype.inner))
        elif not isinstance(dtype, polars.List):
            _column_values.refuse(function, position, dtype)
        inner = series.dtype.inner
        if not (inner.is_float() or inner.is_integer()):
            _column_values.refuse(function, position, dtype)
        lengths = series.list.len()
        valid = lengths.is_not_null().to_numpy()
        flat = series.explode(empty_as_null=False, keep_nulls=False)
        return _column_values.ragged(flat.is_null().to_numpy(), flat.cast(polars.Float64).fill_null(0.0).to_numpy(),
                                     lengths.fill_null(0).cast(polars.Int64).to_numpy(), valid)
    name = str(dtype).lower()
    if kind == "integer" and name not in _column_values.INTEGER_TYPES \
            or kind == "value" and not (dtype.is_float() or dtype.is_integer()):
        _column_values.refuse(function, position, dtype)
    target = polars.Int64 if kind == "integer" else polars.Float64
    if series.null_count() == 0:
        return (series if dtype == target else series.cast(target)).to_numpy(), None
    return series.cast(target).fill_null(0).to_numpy(), series.is_not_null().to_numpy()


def where_mask(where):
    """A boolean Series as where=: a null there counts as false."""
    return where.fill_null(False).cast(_optional.polars().Boolean).to_numpy()


def column(results, valid, name, function):
    """The results as a Series (a pair as two), null where `valid` is false."""
    polars = _optional.polars()
    dtype = polars.Boolean if function.result == "boolean" else polars.Float64
    columns = []
    for field, result in zip(("up", "down") if len(results) == 2 else (name,), results):
        series = polars.Series(field, result, dtype=dtype)
        if not valid.all():
            series = polars.select(polars.when(polars.Series(valid)).then(series)).to_series()
        columns.append(series.alias(name))
    return tuple(columns) if len(columns) == 2 else columns[0]


def struct_column(fields, results, valid, name):
    """One struct Series named `name` of the fields' results (a series parameter's partials as a
    list per row); a null row is a null struct, not a struct of nulls."""
    polars = _optional.polars()
    columns = [_field(polars, field, result) for field, result in zip(fields, results)]
    frame = polars.DataFrame([*columns, polars.Series("__valid", valid)])
    return frame.select(polars.when("__valid").then(polars.struct(fields)).alias(name)).to_series()


def _field(polars, field, result):
    if isinstance(result, _column_values.Ragged):  # rows of several lengths
        pyarrow = _optional.installed("pyarrow")  # Polars takes an Arrow array without copying it
        if pyarrow is None:  # Polars alone takes them as lists of Python floats
            rows = np.split(result.flat, result.bounds()[1:-1]) if len(result.lengths) else []
            return polars.Series(field, [row.tolist() for row in rows], dtype=polars.List(polars.Float64))
        lists = pyarrow.LargeListArray.from_arrays(result.bounds(), result.flat)  # Polars' own list layout
        return polars.Series(field, lists)
    if result.ndim == 2:
        rows, length = result.shape
        flat = polars.Series(field, np.ascontiguousarray(result).reshape(-1))
        return flat.reshape((rows, length)).cast(polars.List(polars.Float64))
    return polars.Series(field, result, dtype=polars.Float64)

