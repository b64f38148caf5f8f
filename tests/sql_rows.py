"""Rows for the SQL engines' tests: Arrow columns with NULLs, and the scalar module's answers to them."""

import numpy as np
import pyarrow as pa

from registry import FUNCTIONS
from vectorized_registry import bits, random_arguments, scalar_rows

ROWS = 2000
ids = [function.name for function in FUNCTIONS]


def generated(function, rows=ROWS, seed=0):
    """(Arrow columns, expected values per part): refused rows left out, about 15 % NULLs per column."""
    rng = np.random.default_rng(seed + sum(map(ord, function.name)))
    arguments = random_arguments(function, rows * 2, rng)
    _, refused = scalar_rows(function, arguments)
    arguments = [a[~refused][:rows] for a in arguments]
    count = len(arguments[0])
    nulls = [rng.random(count) < 0.15 for _ in arguments]
    results, _ = scalar_rows(function, arguments)
    any_null = np.logical_or.reduce(nulls)
    parts = list(zip(*results)) if function.result == "pair" else [results]
    expected = [[None if null else value for value, null in zip(part, any_null)] for part in parts]
    columns = []
    for values, null in zip(arguments, nulls):
        if values.ndim == 2:
            columns.append(pa.array([None if n else row.tolist() for row, n in zip(values, null)], pa.list_(pa.float64())))
        else:
            columns.append(pa.array(values, mask=null))
    return columns, expected


def assert_rows(got, expected, function):
    """Each row the expected value, bit for bit (a bool as it is), NULL where expected."""
    assert [value is None for value in got] == [value is None for value in expected], function.name
    values = [g for g in got if g is not None]
    wanted = [e for e in expected if e is not None]
    if function.result == "boolean":
        assert values == wanted, function.name
    else:
        np.testing.assert_array_equal(bits(np.array(values, dtype=np.float64)), bits(np.array(wanted, dtype=np.float64)),
                                      err_msg=function.name)


def parts_of(column, function):
    """A result column as lists of Python values, one list per part (up and down for the pair)."""
    if function.result == "pair":
        rows = column.to_pylist()
        return [[None if row is None else row[field] for row in rows] for field in ("up", "down")]
    return [column.to_pylist()]
