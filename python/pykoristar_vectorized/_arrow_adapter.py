"""PyArrow for the column front: arrays and chunked arrays to NumPy and back, and the lean path
the SQL engines' batches take."""

import importlib

import numpy as np

from pykoristar_vectorized import _column_values, _optional


def values(array, function, position):
    """(values, valid) of an Arrow array for the parameter at `position`."""
    pyarrow = _optional.pyarrow()
    compute = importlib.import_module("pyarrow.compute")  # a part of PyArrow, which is imported already
    types = pyarrow.types
    if isinstance(array, pyarrow.ChunkedArray):
        array = array.chunk(0) if array.num_chunks == 1 else array.combine_chunks()
    kind = function.kinds[position]
    dtype = array.type
    if types.is_null(dtype):
        return _column_values.all_null(len(array), kind)
    if kind == "series":
        if not (types.is_list(dtype) or types.is_large_list(dtype) or types.is_fixed_size_list(dtype)):
            _column_values.refuse(function, position, dtype)
        if not (types.is_floating(dtype.value_type) or types.is_integer(dtype.value_type)
                or types.is_null(dtype.value_type)):  # list<null>: empty lists, or lists of nulls only
            _column_values.refuse(function, position, dtype)
        lengths = compute.list_value_length(array)
        flat = compute.list_flatten(array)
        if flat.type != pyarrow.float64():
            flat = flat.cast(pyarrow.float64(), safe=False)
        flat_nulls = compute.is_null(flat).to_numpy(zero_copy_only=False) if flat.null_count else None
        return _column_values.ragged(
            flat_nulls,
            (flat.fill_null(0.0) if flat.null_count else flat).to_numpy(zero_copy_only=False),
            (lengths.fill_null(0) if lengths.null_count else lengths).cast(pyarrow.int64()).to_numpy(zero_copy_only=False),
            array.is_valid().to_numpy(zero_copy_only=False))
    if kind == "integer" and str(dtype) not in _column_values.INTEGER_TYPES or \
            kind == "value" and not (types.is_floating(dtype) or types.is_integer(dtype)):
        _column_values.refuse(function, position, dtype)
    # m converts exactly or not at all; a float parameter takes the nearest double, as NumPy
    # converts an int64 array (Arrow's safe cast would refuse integers beyond 2**53).
    target, safe = (pyarrow.int64(), True) if kind == "integer" else (pyarrow.float64(), False)
    if array.null_count == 0:
        if dtype == target:
            return array.to_numpy(zero_copy_only=True), None  # a view of Arrow's buffer
        return array.cast(target, safe=safe).to_numpy(zero_copy_only=False), None
    return (array.cast(target, safe=safe).fill_null(0).to_numpy(zero_copy_only=False),
            array.is_valid().to_numpy(zero_copy_only=False))


def where_mask(where):
    """A boolean Arrow array as where=: a null there counts as false."""
    array = where.combine_chunks() if isinstance(where, _optional.pyarrow().ChunkedArray) else where
    return array.fill_null(False).to_numpy(zero_copy_only=False).astype(bool)


def column(results, valid, chunked):
    """The results as Arrow arrays (a pair as two), null where `valid` is false."""
    pyarrow = _optional.pyarrow()
    mask = None if valid.all() else ~valid
    arrays = [pyarrow.array(result, mask=mask) for result in results]
    if chunked:
        arrays = [pyarrow.chunked_array([array]) for array in arrays]
    return tuple(arrays) if len(arrays) == 2 else arrays[0]


def struct_column(fields, results, valid, chunked):
    """One struct array of the fields' results (a series parameter's partials as a list per row),
    null where `valid` is false."""
    pyarrow = _optional.pyarrow()
    children = []
    for result in results:
        if isinstance(result, _column_values.Ragged):  # rows of several lengths
            children.append(list_array(pyarrow, result))
        elif result.ndim == 2:
            rows, length = result.shape
            offsets = np.arange(rows + 1, dtype=np.int32) * length
            children.append(pyarrow.ListArray.from_arrays(offsets, np.ascontiguousarray(result).reshape(-1)))
        else:
            children.append(pyarrow.array(result, type=pyarrow.float64()))
    mask = None if valid.all() else pyarrow.array(~valid)
    array = pyarrow.StructArray.from_arrays(children, names=fields, mask=mask)
    return pyarrow.chunked_array([array]) if chunked else array


def list_array(pyarrow, ragged):
    """A Ragged as a list<double> array (large_list<double> beyond 32-bit offsets), around its buffers."""
    bounds = ragged.bounds()
    if bounds[-1] <= np.iinfo(np.int32).max:
        return pyarrow.ListArray.from_arrays(bounds.astype(np.int32), ragged.flat)
    return pyarrow.LargeListArray.from_arrays(bounds, ragged.flat)


def lean(function, arguments):
    """The lean path of a SQL engine's batches: null-free float64 (int64 for integers) Arrow arrays of one
    chunk, with floats beside them, go to the ufunc as views of their buffers and come back as
    Arrow arrays around the result's buffer; None for anything else, which takes the general path."""
    pyarrow = _optional.pyarrow()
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
    result = function.ufunc(*values)
    results = tuple(_wrapped(r, pyarrow, chunked) for r in (result if isinstance(result, tuple) else (result,)))
    return results if len(results) == 2 else results[0]


def _wrapped(result, pyarrow, chunked):
    """A result as the kind of Arrow column that came in (chunked if any argument was)."""
    if result.dtype == np.float64:  # Arrow's double is NumPy's layout: wrap the buffer, copy nothing
        array = pyarrow.Array.from_buffers(pyarrow.float64(), len(result), [None, pyarrow.py_buffer(result)])
    else:
        array = pyarrow.array(result)
    return pyarrow.chunked_array([array]) if chunked else array
