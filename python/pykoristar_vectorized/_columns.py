"""The column front: Polars Series, PyArrow arrays and nullable pandas Series in and out.

Each column becomes a NumPy array of its values and a mask of its valid rows (its library's
adapter: _polars_adapter, _arrow_adapter, _pandas_adapter). The ufunc runs with where= the rows
valid in every argument, so the values stored under nulls never reach the core, and the result
goes back into the kind of column that came in, null wherever an argument was null (or `where`
was false). NaN stays a value.

pandas Series are aligned on their indexes first; Polars expressions come here batch by batch.
A plain series beside a list column is one series shared by every row, as in the NumPy call.
Integer columns convert to float64 as NumPy converts them (the nearest double); a Null-typed
column is a column of nulls. With errors="coerce" a row the core would refuse is null too, as if
where= masked it (_acceptance says which); with errors="raise", the default, it fails the call.
"""

import numpy as np

from pykoristar_vectorized import _arrow_adapter, _optional, _pandas_adapter, _polars_adapter, _ufuncs
from pykoristar_vectorized._acceptance import accepted_in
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


ERRORS = ("raise", "coerce")


def checked_errors(name, errors):
    """`errors` as given, or the ValueError naming the choices."""
    if not (isinstance(errors, str) and errors in ERRORS):
        raise ValueError(f"{name}(): errors must be 'raise' or 'coerce', not {errors!r}")
    return errors


def call(function, arguments, where, errors="raise"):
    """`function` on arguments among which at least one is a table column; a column comes back."""
    if where is True and errors == "raise":
        result = _arrow_adapter.lean(function, arguments)
        if result is not None:
            return result
    return on_columns(function, arguments, where, errors)


def on_columns(function, arguments, where, errors="raise"):
    """The general path: every kind of column, nulls, where= and series of several lengths."""
    inputs = _Inputs(function, arguments, where, errors)
    results = _compute(function, inputs.values, inputs.valid, inputs.rows)
    valid = np.broadcast_to(inputs.valid, results[0].shape)
    if inputs.kind == "polars":
        return _polars_adapter.column(results, valid, inputs.template.name, function)
    if inputs.kind == "arrow":
        return _arrow_adapter.column(results, valid, chunked=inputs.chunked)
    return _pandas_adapter.column(results, valid, inputs.template.index, inputs.pandas_name,
                                  arrow_backed=inputs.arrow_backed)


def sensitivities(function, arguments, where, errors="raise"):
    """The value and the partials of `function` on arguments among which a table column is: a
    Polars or Arrow struct column (fields "value", then "d_<parameter>" in parameter order; a
    series parameter's a list per row), or for pandas the value and a Series per partial. A null
    row (errors="coerce"'s refused rows among them) is a null struct, not a struct of nulls."""
    inputs = _Inputs(function, arguments, where, errors)
    results = _compute_sensitivities(function, inputs.values, inputs.valid, inputs.rows)
    valid = np.broadcast_to(inputs.valid, np.shape(results[0]))
    fields = ["value", *(f"d_{parameter.name}" for parameter in function.partials)]
    if inputs.kind == "polars":
        return _polars_adapter.struct_column(fields, results, valid, inputs.template.name)
    if inputs.kind == "arrow":
        return _arrow_adapter.struct_column(fields, results, valid, chunked=inputs.chunked)
    return [_pandas_adapter.column([result], valid, inputs.template.index, inputs.pandas_name,
                                   arrow_backed=inputs.arrow_backed)
            if isinstance(result, np.ndarray) and result.ndim == 1 else
            _pandas_adapter.list_column(result, valid, inputs.template.index, inputs.pandas_name)
            for result in results]


class _Inputs:
    """A call's columns as NumPy values and one mask of the rows to compute, and the column that
    says what kind of column comes back."""

    def __init__(self, function, arguments, where, errors="raise"):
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
        self.values = values
        self.rows = _rows(values, valids)
        self.valid = np.ones(self.rows, dtype=bool)
        for mask in valids:
            if mask is not None and mask is not False:
                self.valid &= mask
        if where is not True:
            where_kind = _table_kind(where, polars, pyarrow, pandas)
            self.valid = self.valid & (ADAPTERS[where_kind].where_mask(where) if where_kind
                                       else np.asarray(where, dtype=bool))
        if errors == "coerce":  # the refused rows as if where= masked them: never computed, null
            self.valid = self.valid & accepted_in(function, values)
        tables = [(kind, value) for kind, value in zip(kinds, arguments) if kind is not None]
        self.kind, self.template = tables[0] if tables else (_table_kind(where, polars, pyarrow, pandas), where)
        self.chunked = pyarrow is not None and any(isinstance(a, pyarrow.ChunkedArray) for a in arguments)
        if self.kind == "pandas":
            names = {series.name for series in arguments if isinstance(series, pandas.Series)}
            self.pandas_name = names.pop() if len(names) == 1 else None
            self.arrow_backed = any(isinstance(getattr(a, "array", None), pandas.arrays.ArrowExtensionArray)
                                    for a, k in zip(arguments, kinds) if k == "pandas")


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


def _compute_sensitivities(function, values, valid, rows):
    """The value and the partials for the rows where `valid` holds: arrays of `rows` rows, a
    series parameter's partials an array of rows of its series, or a Ragged of them where the
    rows' series differ in length (a row left out holds none)."""
    ufunc = _ufuncs.sensitivities[function.name]
    if not any(isinstance(v, Ragged) for v in values):
        shape = np.broadcast_shapes(valid.shape, *(np.shape(v) for v, k in zip(values, function.kinds)
                                                   if k != "series"))
        if function.generalised:
            return [np.asarray(r) for r in ufunc(*values, valid, out=(None,) * ufunc.nout)]
        results = tuple(np.zeros(shape) for _ in range(ufunc.nout))
        ufunc(*values, out=results, where=valid)
        return list(results)
    arguments = [_per_row(value, kind, rows) for value, kind in zip(values, function.kinds)]
    series = [position for position, kind in enumerate(function.kinds) if kind == "series"]
    lengths = np.stack([arguments[position][2] for position in series], axis=1)
    results = [np.zeros(rows)]
    for parameter in function.partials:  # a series' partials: one per element of its rows' series
        if parameter.kind == "series":
            results.append(Ragged.empty(np.where(valid, arguments[function.parameters.index(parameter)][2], 0)))
        else:
            results.append(np.zeros(rows))
    # Each group of rows of the same lengths is one call; the groups follow each other in one
    # stable sort of the rows computed, so each group's rows are a slice of it.
    computed = np.flatnonzero(valid)
    if computed.size == 0:
        return results
    keys = lengths[computed]
    order = np.lexsort(keys.T[::-1]) if keys.shape[1] > 1 else np.argsort(keys[:, 0], kind="stable")
    computed, keys = computed[order], keys[order]
    starts = np.flatnonzero(np.concatenate([[True], (keys[1:] != keys[:-1]).any(axis=1)]))
    for start, stop in zip(starts, [*starts[1:], computed.size]):
        picked = computed[start:stop]
        call = []
        for argument, kind in zip(arguments, function.kinds):
            if kind == "series":
                flat, offsets, length = argument
                call.append(flat[offsets[picked][:, None] + np.arange(length[picked[0]])])
            else:
                call.append(argument[picked])
        outputs = ufunc(*call, np.ones(picked.size, dtype=bool), out=(None,) * ufunc.nout)
        for result, output in zip(results, outputs):
            if isinstance(result, Ragged):
                result.flat[result.offsets[picked][:, None] + np.arange(output.shape[1])] = output
            else:
                result[picked] = output
    return results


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
