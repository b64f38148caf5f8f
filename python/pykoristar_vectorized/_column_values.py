"""What each table library's adapter hands the column front: NumPy values and a mask of valid rows.

A column becomes (values, valid): an array of its values (zeros under nulls) and a bool array of
its valid rows, or None when none is null. A series parameter's values are a Ragged.
"""

import numpy as np

INTEGER_TYPES = ("int8", "int16", "int32", "int64", "uint8", "uint16", "uint32")  # what casts safely to int64


class Ragged:
    """A column of series: row i holds flat[offsets[i]:offsets[i] + lengths[i]]."""

    def __init__(self, flat, lengths):
        self.flat = flat
        self.lengths = lengths
        self.offsets = np.concatenate([[0], np.cumsum(lengths)[:-1]]).astype(np.int64) if len(lengths) else lengths

    @classmethod
    def empty(cls, lengths):
        """Room for rows of these lengths (int64), to be filled in place."""
        lengths = np.asarray(lengths, dtype=np.int64)
        return cls(np.empty(int(lengths.sum())), lengths)

    def bounds(self):
        """The rows+1 offsets Arrow's list arrays take: row i is flat[bounds[i]:bounds[i + 1]]."""
        return np.concatenate([[0], np.cumsum(self.lengths)]).astype(np.int64)


def ragged(flat_nulls, flat, lengths, valid):
    """A list column's values; rows with a null inside their series are null as a whole."""
    if flat_nulls is not None and flat_nulls.any():
        counts = np.concatenate([[0], np.cumsum(flat_nulls)])
        ends = np.cumsum(lengths)
        valid = valid & (counts[ends] - counts[ends - lengths] == 0)
    return Ragged(flat, lengths), valid


def all_null(rows, kind):
    """A column of nulls of the kind a parameter takes."""
    if kind == "series":
        return Ragged(np.zeros(0), np.zeros(rows, dtype=np.int64)), np.zeros(rows, dtype=bool)
    return np.zeros(rows, dtype=np.int64 if kind == "integer" else np.float64), np.zeros(rows, dtype=bool)


def refuse(function, position, dtype):
    """The TypeError for a column whose type the parameter at `position` does not take."""
    parameter = function.names[position]
    wanted = {"integer": "an integer column (Int8 to Int64, UInt8 to UInt32)", "value": "a numeric column",
              "series": "a list or array column of numbers"}[function.kinds[position]]
    raise TypeError(f"{function.name}() argument {parameter!r} takes {wanted}, not a column of {dtype}")
