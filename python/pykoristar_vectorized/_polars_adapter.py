"""Polars for the column front: Series to NumPy and back, and expressions run batch by batch.

An expression argument makes the call an expression: the function runs in Polars' plan on the
columns' Series, each batch through the column front, and a pair comes back as one struct column.
"""

import numpy as np

from pykoristar_vectorized import _column_values, _columns, _optional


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


# ---------------------------------------------------------------------------
# Expressions.

def is_expression_call(values):
    """Whether any of `values` is a Polars expression (cheap when Polars is not imported)."""
    polars = _optional.polars()
    return polars is not None and any(isinstance(value, polars.Expr) for value in values)


def expression(function, arguments, where):
    """The function as a Polars expression over the columns' Series.

    It is not marked element-wise: Polars would then merge a filter that removes a guard's
    bad rows with a later filter on the function into one predicate evaluated on every row.
    """
    polars = _optional.polars()
    everything = [_literal(value, kind, polars)
                  for value, kind in zip((*arguments, where), (*function.kinds, "value"))]
    positions = [i for i, value in enumerate(everything) if isinstance(value, (polars.Expr, polars.Series))]
    columns = [value if isinstance(value, polars.Expr) else polars.lit(value) for value in
               (everything[i] for i in positions)]

    def batch(series):
        values = list(everything)
        for position, column in zip(positions, series):
            values[position] = column
        result = _columns.on_columns(function, values[:-1], values[-1])
        return _struct(*result) if function.result == "pair" else result

    if function.result == "pair":
        dtype = polars.Struct({"up": polars.Float64, "down": polars.Float64})
    else:
        dtype = polars.Boolean if function.result == "boolean" else polars.Float64
    return polars.map_batches(columns, batch, return_dtype=dtype, is_elementwise=False)


def _struct(up, down):
    """The pair as one struct column; a null row is a null struct, not a struct of nulls."""
    polars = _optional.polars()
    frame = polars.DataFrame([up.alias("up"), down.alias("down"), up.is_not_null().alias("valid")])
    return frame.select(polars.when("valid").then(polars.struct("up", "down")).alias(up.name)).to_series()


def _literal(value, kind, polars):
    """A column given beside expressions (NumPy, Arrow, pandas) as a Polars literal, which Polars
    cuts as it cuts the frame; a plain series for a series parameter stays one shared series."""
    if isinstance(value, np.ndarray) and value.ndim == 1 and kind != "series":
        return polars.Series(value)
    pyarrow, pandas = _optional.pyarrow(), _optional.pandas()
    if pyarrow is not None and isinstance(value, (pyarrow.Array, pyarrow.ChunkedArray)):
        return polars.Series(value)
    if pandas is not None and isinstance(value, pandas.Series):
        return polars.from_pandas(value)
    return value
