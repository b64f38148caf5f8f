"""The column front: Polars Series, PyArrow arrays and nullable pandas Series in and out.

Each column becomes a NumPy array of its values and a mask of its valid rows. The
ufunc runs with where= the rows valid in every argument, so the values stored under
nulls never reach the core, and the result goes back into the kind of column that
came in, null wherever an argument was null (or `where` was false). NaN stays a value.

pandas Series are aligned on their indexes first (_pandas_alignment); Polars expressions
come here batch by batch (_polars_expressions). A plain series beside a list column is one series shared
by every row, as in the NumPy call. Integer columns convert to float64 as NumPy converts
them (the nearest double); a Null-typed column is a column of nulls.

Polars, PyArrow and pandas are looked up in sys.modules, never imported: without a
library imported there can be no column of it.
"""

import importlib
import sys

import numpy as np

from pykoristar_vectorized import _pandas_alignment, _ufuncs

INTEGER_TYPES = ("int8", "int16", "int32", "int64", "uint8", "uint16", "uint32")  # what casts safely to int64


def _modules():
    return sys.modules.get("polars"), sys.modules.get("pyarrow"), sys.modules.get("pandas")


def _table_kind(value, polars, pyarrow, pandas):
    """'polars', 'arrow' or 'pandas' for a column this module converts; None for anything else."""
    if polars is not None and isinstance(value, (polars.Series, polars.Expr)):
        return "polars"
    if pyarrow is not None and isinstance(value, (pyarrow.Array, pyarrow.ChunkedArray)):
        return "arrow"
    if pandas is not None and isinstance(value, pandas.Series) and not isinstance(value.dtype, np.dtype):
        return "pandas"  # an extension dtype: nullable, Arrow-backed, or one to refuse by name
    return None


def involved(values):
    """Whether any of `values` is a table column (cheap when none of the libraries is imported)."""
    polars, pyarrow, pandas = _modules()
    if polars is None and pyarrow is None and pandas is None:
        return False
    return any(_table_kind(value, polars, pyarrow, pandas) is not None for value in values)


class Ragged:
    """A column of series: row i holds flat[offsets[i]:offsets[i] + lengths[i]]."""

    def __init__(self, flat, lengths):
        self.flat = flat
        self.lengths = lengths
        self.offsets = np.concatenate([[0], np.cumsum(lengths)[:-1]]).astype(np.int64) if len(lengths) else lengths


# ---------------------------------------------------------------------------
# Columns to NumPy: (values, valid or None). A series parameter's values are a Ragged.

def _refuse(function, position, dtype):
    parameter = function.names[position]
    wanted = {"integer": "an integer column (Int8 to Int64, UInt8 to UInt32)", "value": "a numeric column",
              "series": "a list or array column of numbers"}[function.kinds[position]]
    raise TypeError(f"{function.name}() argument {parameter!r} takes {wanted}, not a column of {dtype}")


def _all_null(rows, kind):
    """A column of nulls of the kind a parameter takes."""
    if kind == "series":
        return Ragged(np.zeros(0), np.zeros(rows, dtype=np.int64)), np.zeros(rows, dtype=bool)
    return np.zeros(rows, dtype=np.int64 if kind == "integer" else np.float64), np.zeros(rows, dtype=bool)


def _polars_column(series, function, position):
    polars = sys.modules["polars"]
    kind = function.kinds[position]
    dtype = series.dtype
    if dtype == polars.Null:
        return _all_null(len(series), kind)
    if kind == "series":
        if isinstance(dtype, polars.Array):
            series = series.cast(polars.List(dtype.inner))
        elif not isinstance(dtype, polars.List):
            _refuse(function, position, dtype)
        inner = series.dtype.inner
        if not (inner.is_float() or inner.is_integer()):
            _refuse(function, position, dtype)
        lengths = series.list.len()
        valid = lengths.is_not_null().to_numpy()
        flat = series.explode(empty_as_null=False, keep_nulls=False)
        return _ragged(flat.is_null().to_numpy(), flat.cast(polars.Float64).fill_null(0.0).to_numpy(),
                       lengths.fill_null(0).cast(polars.Int64).to_numpy(), valid)
    name = str(dtype).lower()
    if kind == "integer" and name not in INTEGER_TYPES or kind == "value" and not (dtype.is_float() or dtype.is_integer()):
        _refuse(function, position, dtype)
    target = polars.Int64 if kind == "integer" else polars.Float64
    if series.null_count() == 0:
        return (series if dtype == target else series.cast(target)).to_numpy(), None
    return series.cast(target).fill_null(0).to_numpy(), series.is_not_null().to_numpy()


def _arrow_column(array, function, position):
    pyarrow = sys.modules["pyarrow"]
    compute = importlib.import_module("pyarrow.compute")  # a part of PyArrow, which is imported already
    types = pyarrow.types
    if isinstance(array, pyarrow.ChunkedArray):
        array = array.chunk(0) if array.num_chunks == 1 else array.combine_chunks()
    kind = function.kinds[position]
    dtype = array.type
    if types.is_null(dtype):
        return _all_null(len(array), kind)
    if kind == "series":
        if not (types.is_list(dtype) or types.is_large_list(dtype) or types.is_fixed_size_list(dtype)):
            _refuse(function, position, dtype)
        if not (types.is_floating(dtype.value_type) or types.is_integer(dtype.value_type)
                or types.is_null(dtype.value_type)):  # list<null>: empty lists, or lists of nulls only
            _refuse(function, position, dtype)
        lengths = compute.list_value_length(array)
        flat = compute.list_flatten(array)
        if flat.type != pyarrow.float64():
            flat = flat.cast(pyarrow.float64(), safe=False)
        flat_nulls = compute.is_null(flat).to_numpy(zero_copy_only=False) if flat.null_count else None
        return _ragged(flat_nulls,
                       (flat.fill_null(0.0) if flat.null_count else flat).to_numpy(zero_copy_only=False),
                       (lengths.fill_null(0) if lengths.null_count else lengths).cast(pyarrow.int64())
                       .to_numpy(zero_copy_only=False),
                       array.is_valid().to_numpy(zero_copy_only=False))
    if kind == "integer" and str(dtype) not in INTEGER_TYPES or \
            kind == "value" and not (types.is_floating(dtype) or types.is_integer(dtype)):
        _refuse(function, position, dtype)
    # m converts exactly or not at all; a float parameter takes the nearest double, as NumPy
    # converts an int64 array (Arrow's safe cast would refuse integers beyond 2**53).
    target, safe = (pyarrow.int64(), True) if kind == "integer" else (pyarrow.float64(), False)
    if array.null_count == 0:
        if dtype == target:
            return array.to_numpy(zero_copy_only=True), None  # a view of Arrow's buffer
        return array.cast(target, safe=safe).to_numpy(zero_copy_only=False), None
    return (array.cast(target, safe=safe).fill_null(0).to_numpy(zero_copy_only=False),
            array.is_valid().to_numpy(zero_copy_only=False))


def _pandas_column(series, function, position):
    pandas = sys.modules["pandas"]
    array = series.array
    if isinstance(array, pandas.arrays.ArrowExtensionArray):
        return _arrow_column(array.__arrow_array__(), function, position)
    kind = function.kinds[position]
    if kind != "series" and isinstance(array, (pandas.arrays.IntegerArray, pandas.arrays.FloatingArray)):
        name = str(series.dtype).lower()
        if kind == "integer" and name not in INTEGER_TYPES:
            _refuse(function, position, series.dtype)
        data = array._data.astype(np.int64 if kind == "integer" else np.float64, copy=False)
        mask = array._mask
        if not mask.any():
            return data, None
        return np.where(mask, 0, data), ~mask
    _refuse(function, position, series.dtype)


def _ragged(flat_nulls, flat, lengths, valid):
    """Rows with a null inside their series are null as a whole."""
    if flat_nulls is not None and flat_nulls.any():
        counts = np.concatenate([[0], np.cumsum(flat_nulls)])
        ends = np.cumsum(lengths)
        valid = valid & (counts[ends] - counts[ends - lengths] == 0)
    return Ragged(flat, lengths), valid


def _column(value, kind, function, position):
    return {"polars": _polars_column, "arrow": _arrow_column, "pandas": _pandas_column}[kind](value, function, position)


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


# ---------------------------------------------------------------------------
# NumPy back to columns.

def _to_polars(results, valid, name, function, struct=False):
    polars = sys.modules["polars"]
    dtype = polars.Boolean if function.result == "boolean" else polars.Float64
    columns = []
    for field, result in zip(("up", "down") if len(results) == 2 else (name,), results):
        series = polars.Series(field, result, dtype=dtype)
        if not valid.all():
            series = polars.select(polars.when(polars.Series(valid)).then(series)).to_series()
        columns.append(series)
    if struct and len(columns) == 2:  # a null row is a null struct, not a struct of nulls
        frame = polars.DataFrame([*columns, polars.Series("valid", valid)])
        return frame.select(polars.when("valid").then(polars.struct("up", "down")).alias(name)).to_series()
    return tuple(column.alias(name) for column in columns) if len(columns) == 2 else columns[0]


def _to_arrow(results, valid, chunked):
    pyarrow = sys.modules["pyarrow"]
    mask = None if valid.all() else ~valid
    arrays = [pyarrow.array(result, mask=mask) for result in results]
    if chunked:
        arrays = [pyarrow.chunked_array([array]) for array in arrays]
    return tuple(arrays) if len(arrays) == 2 else arrays[0]


def _to_pandas(results, valid, index, name, arrow_backed):
    pandas = sys.modules["pandas"]
    columns = []
    for result in results:
        if arrow_backed:
            array = pandas.arrays.ArrowExtensionArray(_to_arrow([result], valid, chunked=True))
        elif result.dtype == np.bool_:
            array = pandas.arrays.BooleanArray(result, ~valid)
        else:
            array = pandas.arrays.FloatingArray(result, ~valid)
        columns.append(pandas.Series(array, index=index, name=name, copy=False))
    return tuple(columns) if len(columns) == 2 else columns[0]


# ---------------------------------------------------------------------------
# The entry points.

def call(function, arguments, where):
    """`function` on arguments among which at least one is a table column; a column comes back."""
    if where is True:
        result = lean_arrow(function, arguments)
        if result is not None:
            return result
    return on_columns(function, arguments, where, struct=False)


def lean_arrow(function, arguments):
    """The lean path of a SQL engine's batches: null-free float64 (int64 for integers) Arrow arrays of one
    chunk, with floats beside them, go to the ufunc as views of their buffers and come back as
    Arrow arrays around the result's buffer; None for anything else, which takes the general path."""
    pyarrow = sys.modules.get("pyarrow")
    if pyarrow is None or function.generalised:
        return None
    values, rows, chunked = [], set(), False
    for value, kind in zip(arguments, function.kinds):
        if type(value) is pyarrow.ChunkedArray and value.num_chunks == 1:  # a table column, DuckDB's batches
            value, chunked = value.chunk(0), True
        if type(value) is float:
            values.append(value)
        elif type(value) is (pyarrow.Int64Array if kind == "integer" else pyarrow.DoubleArray) and value.null_count == 0:
            values.append(value.to_numpy())
            rows.add(len(value))
        else:
            return None
    if not rows or len(rows - {1}) > 1:
        return None  # no Arrow column at all, or columns of different lengths (the general path refuses them)
    results = tuple(_arrow_of(result, pyarrow, chunked) for result in _as_tuple(function.ufunc(*values)))
    return results if len(results) == 2 else results[0]


def _arrow_of(result, pyarrow, chunked):
    """A result as the kind of Arrow column that came in (chunked if any argument was)."""
    if result.dtype == np.float64:  # Arrow's double is NumPy's layout: wrap the buffer, copy nothing
        array = pyarrow.Array.from_buffers(pyarrow.float64(), len(result), [None, pyarrow.py_buffer(result)])
    else:
        array = pyarrow.array(result)
    return pyarrow.chunked_array([array]) if chunked else array


def on_columns(function, arguments, where, struct):
    """The general path; `struct`: a pair comes back as one struct column (Polars expressions)."""
    polars, pyarrow, pandas = _modules()
    if pandas is not None:
        arguments, where = _pandas_alignment.aligned(arguments, where, pandas)
    kinds = [_table_kind(value, polars, pyarrow, pandas) for value in arguments]
    values, valids = [], []
    for position, (value, kind) in enumerate(zip(arguments, kinds)):
        if kind is not None:
            column, valid = _column(value, kind, function, position)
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
        valid = valid & (_where_column(where, where_kind) if where_kind else np.asarray(where, dtype=bool))
    results = _compute(function, values, valid, rows)
    valid = np.broadcast_to(valid, results[0].shape)

    tables = [(kind, value) for kind, value in zip(kinds, arguments) if kind is not None]
    kind, template = tables[0] if tables else (_table_kind(where, polars, pyarrow, pandas), where)
    if kind == "polars":
        return _to_polars(results, valid, template.name, function, struct=struct)
    if kind == "arrow":
        return _to_arrow(results, valid, chunked=any(isinstance(a, pyarrow.ChunkedArray) for a in arguments))
    names = {series.name for series in arguments if isinstance(series, pandas.Series)}
    return _to_pandas(results, valid, template.index, names.pop() if len(names) == 1 else None,
                      arrow_backed=any(isinstance(getattr(a, "array", None), pandas.arrays.ArrowExtensionArray)
                                       for a, k in zip(arguments, kinds) if k == "pandas"))


def _where_column(where, kind):
    """A boolean column as where=: a null there counts as false."""
    if kind == "polars":
        return where.fill_null(False).cast(sys.modules["polars"].Boolean).to_numpy()
    if kind == "arrow":
        array = where.combine_chunks() if isinstance(where, sys.modules["pyarrow"].ChunkedArray) else where
        return array.fill_null(False).to_numpy(zero_copy_only=False).astype(bool)
    return where.fillna(False).to_numpy(dtype=bool)
