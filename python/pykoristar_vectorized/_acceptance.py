"""Which rows of a call the core accepts: the one place the fronts that give null for a refused row
(errors="coerce", the SQL try_ functions on Arrow batches) ask.

It reads the row of the list: each of its mask_guards (the guard's condition, then each integer
parameter's bounds), and for the series that must pair up, one length per row.
"""

import numpy as np

from pykoristar_vectorized._column_values import Ragged


def accepted(function, arguments):
    """A bool array, broadcast over `arguments` (in parameter order: numbers, integers, series on
    the last axis, or a list column's Ragged), True where the core accepts the row.

    Integers are compared as they are (a Python int beyond int64 stays outside the bounds); a
    series stands for one row, or for one per row of its leading axes, or per row of a Ragged."""
    names = dict(zip(function.names, arguments))
    rows = [np.shape(value) for value, kind in zip(arguments, function.kinds) if kind != "series"]
    rows += [value.lengths.shape if isinstance(value, Ragged) else np.shape(value)[:-1]
             for value, kind in zip(arguments, function.kinds) if kind == "series"]
    shape = np.broadcast_shapes(*rows) if rows else ()
    result = np.ones(shape, dtype=bool)
    for condition, _ in function.mask_guards:
        namespace = {name: _comparable(value) for name, value in names.items()}
        with np.errstate(invalid="ignore"):
            result &= np.asarray(eval(condition, {"np": np}, namespace), dtype=bool)  # noqa: S307 (the list's own text)
    paired = [names[parameter.name] for parameter in function.paired_series]
    if paired:
        lengths = [value.lengths if isinstance(value, Ragged) else np.full(np.shape(value)[:-1], np.shape(value)[-1])
                   for value in paired]
        for other in lengths[1:]:
            result &= np.asarray(other == lengths[0], dtype=bool)
    return result


def _comparable(value):
    """A value as a guard's condition compares it: a Python int beyond int64 as an object array,
    which compares exactly; everything else as NumPy has it."""
    if isinstance(value, Ragged):
        return value
    if isinstance(value, int) and not -(2**63) <= value < 2**63:
        return np.asarray(value, dtype=object)
    return np.asarray(value)
