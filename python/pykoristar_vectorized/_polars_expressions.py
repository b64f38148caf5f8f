"""Polars expressions: an expression argument makes the call an expression.

The function runs in Polars' plan on the columns' Series, each batch through the column front,
and a pair, or a value with its partials, comes back as one struct column.
"""

import numpy as np

from pykoristar_vectorized import _columns, _optional


def is_expression_call(values):
    """Whether any of `values` is a Polars expression (cheap when Polars is not imported)."""
    polars = _optional.polars()
    return polars is not None and any(isinstance(value, polars.Expr) for value in values)


def expression(function, arguments, where, sensitivities=False, errors="raise"):
    """The function (with `sensitivities`, its value and partials as one struct) as a Polars
    expression over the columns' Series; with errors="coerce", null in the rows the core would refuse.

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
        if sensitivities:
            return _columns.sensitivities(function, values[:-1], values[-1], errors)
        result = _columns.on_columns(function, values[:-1], values[-1], errors)
        return _struct(*result) if function.result == "pair" else result

    if sensitivities:
        dtype = polars.Struct({"value": polars.Float64, **{
            f"d_{p.name}": polars.List(polars.Float64) if p.kind == "series" else polars.Float64
            for p in function.partials}})
    elif function.result == "pair":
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
