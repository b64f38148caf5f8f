"""The column front: Polars Series, PyArrow arrays and nullable pandas Series in and out.

Each column becomes a NumPy array of its values and a mask of its valid rows (its library's
adapter: _polars_adapter, _arrow_adapter, _pandas_adapter). The ufunc runs with where= the rows
valid in every argument, so the values stored under nulls never reach the core, and the result
goes back into the kind of column that came in, null wherever an argument was null (or `where`
was false). NaN stays a value.

pandas Series are aligned on their indexes first; Polars expressions come here batch by batch.
A plain series beside a list column is one series shared by every row, as in the NumPy call.
Integer columns convert to float64 as NumPy converts them (the nearest double); a Null-typed
column is a column of nulls.
"""

import numpy as np

from pykoristar_vectorized import _arrow_adapter, _optional, _pandas_adapter, _polars_adapter, _ufuncs
from pykoristar_vectorized._column_values import Ragged

ADAPTERS = {"polars": _polars_adapter, "arrow": _arrow_adapter, "pandas": _pandas_adapter}


def _table_kind(value, polars, pyarrow, pandas):
    """'polars', 'arrow' or 'pandas' for a column this front converts; None for anything else."""
    if polars is not None and isinstance(value, (polars.Series, polars.Expr)):
        return "polars"
    if pyarrow is not None and isinstance(value, (pyarrow.Array, pyarrow.ChunkedArray)):
        return "arrow"
    if pandas is not None and isinstance(value, pandas.Series) and not isinstance(value.dtype, np.dtype):
        return "pandas"  # an extension dtype: nullable, Arrow-backed, or one to refuse by name
    return None


def involved(values):
    """Whether any of `values` is a table column (cheap when none of the libraries is imported)."""
    polars, pyarrow, pandas = _optional.table_libraries()
    if polars is None and pyarrow is None and pandas is None:
        return False
    return any(_table_kind(value, polars, pyarrow, pandas) is not None for value in values)


def call(function, arguments, where):
    """`function` on arguments among which at least one is a table column; a column comes back."""
    if where is True:
        result = _arrow_adapter.lean(function, arguments)
        if result is not None:
            return result
    return on_columns(function, arguments, where)


def on_columns(function, arguments, where):
    """The general path: every kind of column, nulls, where= and series of several lengths."""
    polars, pyarrow, pandas = _optional.table_libraries()
    if pandas is not None:
        arguments, where = _pandas_adapter.aligned(arguments, where, pandas)
    kinds = [_table_kind(value, polars, pyarrow, pandas) for value in arguments]
    values, valids = [], []
    for position, (value, kind) in enumerate(zip(arguments, kinds)):
        if kind is not None:
            column, valid = ADAPTERS[kind].values(value, function, position)
        elif function.kinds[position] == "series":
            column, valid = np.asarray(value, dtype=np.float64), False  # plain: series on the last axis
        else:
            column, valid = value, False
        values.append(column)
        valids.append(valid)
    rows = _rows(values, valids)
    valid = np.ones(rows, dtype=bool)
    for mask in valids:
        if mask is not None and mask is not False:
            valid &= mask
    if where is not True:
        where_kind = _table_kind(where, polars, pyarrow, pandas)
        valid = valid & (ADAPTERS[where_kind].where_mask(where) if where_kind else np.asarray(where, dtype=bool))
    results = _compute(function, values, valid, rows)
    valid = np.broadcast_to(valid, results[0].shape)

    tables = [(kind, value) for kind, value in zip(kinds, arguments) if kind is not None]
    kind, template = tables[0] if tables else (_table_kind(where, polars, pyarrow, pandas), where)
    if kind == "polars":
        return _polars_adapter.column(results, valid, template.name, function)
    if kind == "arrow":
        return _arrow_adapter.column(results, valid, chunked=any(isinstance(a, pyarrow.ChunkedArray) for a in arguments))
    names = {series.name for series in arguments if isinstance(series, pandas.Series)}
    return _pandas_adapter.column(results, valid, template.index, names.pop() if len(names) == 1 else None,
                                  arrow_backed=any(isinstance(getattr(a, "array", None), pandas.arrays.ArrowExtensionArray)
                                                   for a, k in zip(arguments, kinds) if k == "pandas"))


# ---------------------------------------------------------------------------
# The computation on NumPy arrays, with the nulls left out.

def _rows(values, valids):
    """The number of rows of the columns (a column of one row broadcasts, as a Polars literal does)."""
    lengths = {len(v.lengths) if isinstance(v, Ragged) else len(v) for v, valid in zip(values, valids)
               if valid is not False}
    lengths.discard(1)
    if len(lengths) > 1:
        raise ValueError(f"the columns have different lengths: {', '.join(map(str, sorted(lengths)))}")
    return lengths.pop() if lengths else 1


def _compute(function, values, valid, rows):
    """The results (a list of arrays of `rows` rows) for the rows where `valid` holds."""
    ufunc = function.ufunc
    dtypes = {"value": [np.float64], "boolean": [np.bool_], "pair": [np.float64, np.float64]}[function.result]
    if not any(isinstance(v, Ragged) for v in values):
        if valid.all():  # no nulls and no mask: NumPy's unmasked loop, split across the threads
            results = ufunc(*values, True) if function.generalised else ufunc(*values)
            return [np.full(valid.shape, r) if r.ndim == 0 else r for r in map(np.asarray, _as_tuple(results))]
        if function.generalised:  # the masked rows of the result are left as NumPy made them: nulls
            return [np.asarray(r) for r in _as_tuple(ufunc(*values, valid))]
        results = [np.zeros(np.broadcast_shapes(valid.shape, *(np.shape(v) for v in values)), dtype)
                   for dtype in dtypes]
        ufunc(*values, out=tuple(results), where=valid)
        return results
    # Series of several lengths: every row in one call, its series read from the flat values.
    arguments = tuple(_per_row(value, kind, rows) for value, kind in zip(values, function.kinds))
    return list(_ufuncs.ragged[function.name](np.ascontiguousarray(valid), arguments))


def _per_row(value, kind, rows):
    """An argument of the ragged call: a series as (flat values, offsets, lengths) of every row, a
    value or an integer as one per row."""
    if isinstance(value, Ragged):
        return value.flat, np.broadcast_to(value.offsets, (rows,)), np.broadcast_to(value.lengths, (rows,))
    if kind == "series":
        series = np.asarray(value, dtype=np.float64)
        if series.ndim <= 1:  # one series shared by every row
            return series.reshape(-1), np.zeros(rows, np.int64), np.full(rows, series.size, np.int64)
        per_row = np.ascontiguousarray(np.broadcast_to(series, (rows, series.shape[-1])))  # the rows' own
        length = per_row.shape[1]
        return per_row.reshape(-1), np.arange(rows, dtype=np.int64) * length, np.full(rows, length, np.int64)
    return np.broadcast_to(np.asarray(value, dtype=np.int64 if kind == "integer" else np.float64), (rows,))


def _as_tuple(result):
    return result if isinstance(result, tuple) else (result,)
