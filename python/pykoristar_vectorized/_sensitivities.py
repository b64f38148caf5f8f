"""sensitivities(): a function's value and its first partial derivatives, element-wise.

The partials are the core's (ks/sensitivities.hpp): forward-mode dual numbers through the formula,
or a rule by hand where that is poor; docs/sensitivities.md gives the conventions and accuracy.
"""

import dataclasses
import importlib
import types

from pykoristar_vectorized import _catalogue, _ufuncs
from pykoristar_vectorized._ufuncs import fast_call as _fast_call, fast_call_into as _fast_call_into


@dataclasses.dataclass(frozen=True)
class Sensitivities:
    """The value (the array function's result, its very bits) and `partials`: the derivative of
    the value by each parameter that is not an integer, by name in parameter order, broadcast as
    the value is (a series parameter's with the series' shape)."""

    value: object
    partials: types.MappingProxyType


def _made(value, partials):
    """Sensitivities(value, partials), without the frozen dataclass's __init__, which sets each
    field through object.__setattr__: a call on scalars would pay for it."""
    made = _new(Sensitivities)
    fields = made.__dict__
    fields["value"] = value
    fields["partials"] = partials
    return made


_new = object.__new__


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
    try:
        plan = _PLANS[function]
    except (KeyError, TypeError):  # not one of ours with partials, unhashable, or no call made yet
        plan = _plan_of(function)
    if plan is not None and type(errors) is str and errors == "raise":
        arguments = args if not kwargs and len(args) == plan.count else plan.bound(args, kwargs)
        if arguments is not None:  # plain arrays and numbers go straight to the ufunc
            if out is None and where is True:
                results = _fast_call(plan.ufunc, *arguments)
            else:
                results = _fast_call_into(plan.ufunc, plan.decides, out, where, *arguments)
            if results is not NotImplemented:
                return _made(results[0], types.MappingProxyType(dict(zip(plan.names, results[1:]))))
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


class _Plan:
    """What a call of sensitivities() needs to know of one function with partials, worked out once:
    its ufunc, its partials' names, and its parameters' positions and defaults."""

    def __init__(self, row):
        from pykoristar_vectorized import _arrays  # made on a call from Python, never in compiled code

        self.ufunc = _ufuncs.sensitivities[row.name]
        self.decides = _arrays.SENSITIVITY_PLANS[row.name].decides_elements  # out= written once accepted
        self.names = tuple(parameter.name for parameter in row.partials)
        self.count = len(row.parameters)
        self.parameters = row.names
        self.positions = {name: position for position, name in enumerate(row.names)}
        self.defaults = tuple(parameter.default for parameter in row.parameters)  # None: none

    def bound(self, args, kwargs):
        """The arguments in parameter order, defaults filled in; None where they do not fit (the
        general path then words the TypeError, as Signature.bind does)."""
        if len(args) > self.count:
            return None
        values = [*args, *self.defaults[len(args):]]
        for name, value in kwargs.items():
            position = self.positions.get(name)
            if position is None or position < len(args):
                return None
            values[position] = value
        if any(self.defaults[p] is None and self.parameters[p] not in kwargs for p in range(len(args), self.count)):
            return None
        return values


_PLANS: dict = {}  # function: its plan, for the functions of each row with partials; filled on the first call


def _plan_of(function):
    """The plan of `function`, or None where it has none (not one of ours, or no partials)."""
    try:
        return (_PLANS or _plans()).get(function)
    except TypeError:  # unhashable
        return None


def _plans():
    """Filled whole before it is published, as _functions() is: a second thread sees it empty or complete."""
    global _PLANS
    if not _PLANS:
        plans, of_rows = {}, {}
        for function, row in _functions().items():
            if row.partials:
                if row.name not in of_rows:  # one plan for the array and the scalar function
                    of_rows[row.name] = _Plan(row)
                plans[function] = of_rows[row.name]
        _PLANS = plans
    return _PLANS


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
