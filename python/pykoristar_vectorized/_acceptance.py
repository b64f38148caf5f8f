"""Which elements of a call the core accepts: accepted() for NumPy callers, and the one place the
fronts that give null for a refused row (errors="coerce", the SQL try_ functions on Arrow
batches) ask.

A function of values and integers asks the core itself: its acceptance ufunc runs the guard the
loops decide (lanes and threads included). The series that must pair up are accepted where
their lengths agree, per row; and integers NumPy cannot hold (a Python int beyond int64) are
compared with the row's bounds as they are.
"""

import numpy as np

from pykoristar_vectorized import _ufuncs
from pykoristar_vectorized._column_values import Ragged


def accepted(function, /, *args, **kwargs):
    """Where `function` (a function of pykoristar or of pykoristar_vectorized) accepts each element
    of the arguments: a bool array broadcast as its result would be (0-d for scalars), True where
    the core computes the element and False where it refuses it.

    With where= it keeps a call going past the refused elements, as NumPy's isfinite does:

        ok = accepted(ddm_gordon_growth, D1, r, g)
        value = ddm_gordon_growth(D1, r, g, where=ok, out=np.full(ok.shape, np.nan))

    Table columns ask for null on refused rows with errors="coerce" instead."""
    from pykoristar_vectorized import _columns, _sensitivities

    try:
        row = _sensitivities.rows().get(function)
    except TypeError:  # unhashable
        row = None
    if row is None:
        raise TypeError(f"accepted() takes a function of pykoristar or pykoristar_vectorized, not {function!r}")
    arguments = row.bind(args, kwargs)
    if _columns.involved(arguments):
        raise TypeError(f"accepted() of {row.name}() takes NumPy arrays and numbers; table columns give null for"
                        " a refused row with errors='coerce'")
    return np.asarray(accepted_in(row, arguments))


def accepted_in(function, arguments):
    """A bool array, broadcast over `arguments` (in parameter order: numbers, integers, series on
    the last axis, or a list column's Ragged), True where the core accepts the row.

    Integers are compared as they are (a Python int beyond int64 stays outside the bounds); a
    series stands for one row, or for one per row of its leading axes, or per row of a Ragged."""
    ufunc = _ufuncs.accepted.get(function.name)
    if ufunc is not None and not any(isinstance(a, int) and not -(2**63) <= a < 2**63 for a in arguments):
        try:
            return ufunc(*arguments)
        except TypeError:  # a float given for an integer: its bounds compare it as it is, below
            pass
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
