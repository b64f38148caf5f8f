"""sensitivities(): a function's value and its first partial derivatives, element-wise.

The partials are the core's (ks/sensitivities.hpp): forward-mode dual numbers through the formula,
or a rule by hand where that is poor; docs/sensitivities.md gives the conventions and accuracy.
"""

import dataclasses
import importlib
import types

from pykoristar_vectorized import _catalogue


@dataclasses.dataclass(frozen=True)
class Sensitivities:
    """The value (the array function's result, its very bits) and `partials`: the derivative of
    the value by each parameter that is not an integer, by name in parameter order, broadcast as
    the value is (a series parameter's with the series' shape)."""

    value: object
    partials: types.MappingProxyType


def sensitivities(function, /, *args, out=None, where=True, errors="raise", **kwargs):
    """The value of `function` (a function of pykoristar or of pykoristar_vectorized) on the
    arguments, and its partial derivatives by each parameter that is not an integer.

    Arguments, defaults, broadcasting and refusals are those of the array function. out= is a
    tuple of arrays: the value's, then one per partial in parameter order. where= keeps the
    elements where it is False as out= had them (uninitialised without out=), as NumPy's does.

    Polars and Arrow columns and Polars expressions give one struct column instead: the field
    "value", then "d_<parameter>" in parameter order (a series parameter's a list per row), null
    in the rows where an argument is null or where= is False. pandas Series give Series.

    errors= is the array function's: "raise" (the default) fails the call on a refused row;
    "coerce" makes the row null, with table columns only (a TypeError with NumPy arrays).
    """
    # Imported here: Numba's compiled sensitivities() is this function, and a process that only
    # compiles loads none of the array and table code.
    from pykoristar_vectorized import _arrays, _columns, _polars_expressions

    row = _row_of(function)
    arguments = row.bind(args, kwargs)
    _columns.checked_errors(f"sensitivities() of {row.name}", errors)
    if _columns.involved((*arguments, where)):
        if out is not None:
            raise TypeError(f"sensitivities() of {row.name}() takes no out= with table columns: the result is a"
                            " new column; rows masked with where= come back null")
        if _polars_expressions.is_expression_call((*arguments, where)):
            return _polars_expressions.expression(row, arguments, where, sensitivities=True, errors=errors)
        results = _columns.sensitivities(row, arguments, where, errors)
        if not isinstance(results, list):  # Polars or Arrow: one struct column
            return results
    else:
        results = _arrays.call_sensitivities(row.name, arguments, out, where, errors)
    names = [parameter.name for parameter in row.partials]
    return Sensitivities(results[0], types.MappingProxyType(dict(zip(names, results[1:]))))


_ROWS: dict = {}  # function: its row, filled on the first call


def _functions():
    """{function: its row}: the array function and the scalar one of each row. Filled whole before
    it is published: a second thread sees it empty or complete."""
    global _ROWS
    if not _ROWS:
        rows = {}
        for row in _catalogue.FUNCTIONS:
            area = importlib.import_module(f"pykoristar_vectorized.{row.area}")
            rows[getattr(area, row.name)] = row
            rows[row.scalar] = row
        _ROWS = rows
    return _ROWS


def rows():
    """{function: its row}, for the array function and the scalar one of each row."""
    return _functions()


def _row_of(function):
    try:
        row = _functions().get(function)
    except TypeError:  # unhashable
        row = None
    return with_partials(row, function)


def with_partials(row, function):
    """The row of `function`, or TypeError where it has none (not one of ours) or no partials."""
    if row is None:
        raise TypeError(f"sensitivities() takes a function of pykoristar or pykoristar_vectorized, not {function!r}")
    if not row.partials:
        raise TypeError(f"{row.name}() has no sensitivities: its result is a {row.result}, not a number")
    return row
