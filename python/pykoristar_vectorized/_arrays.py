"""The general path of the array functions: NumPy's out= and where=, Dask arrays, Python ints.

A NumPy ufunc takes its inputs by position only and knows no defaults; each public function
(generated from the catalogue) binds its names and defaults, tries the extension's fast path
for plain arrays and floats, and otherwise calls `call` here. Table columns go on to the
column front; everything else reaches the ufunc as NumPy or Dask would call it.
"""

import functools

import numpy as np

from pykoristar_vectorized import _arrow_adapter, _catalogue, _columns, _optional, _polars_expressions, _ufuncs
from pykoristar_vectorized._ufuncs import fast_call_into as _fast_call_into


class _Plan:
    """What a call needs to know of one function's ufunc (its own, or its sensitivities'), worked
    out once."""

    def __init__(self, function, ufunc):
        self.function = function
        self.ufunc = ufunc
        self.sensitivities = ufunc is not function.ufunc
        self.generalised = function.generalised
        self.nout = ufunc.nout
        self.signature = ufunc.signature or ",".join(["()"] * ufunc.nin) + "->" + ",".join(["()"] * ufunc.nout)
        self.result_dtypes = [np.dtype(code) for code in ufunc.types[0].split("->")[1]]
        self.integers = [(position, p) for position, p in enumerate(function.parameters) if p.kind == "integer"]
        # An element can be refused (a guard, an integer's range): with out=, every element is
        # decided before the call writes. A generalised ufunc's guard (series that must pair up)
        # refuses every row alike, before its first is written.
        self.decides_elements = bool(function.mask_guards) and not function.generalised


_PLANS = {function.name: _Plan(function, function.ufunc) for function in _catalogue.FUNCTIONS}
SENSITIVITY_PLANS = {name: _Plan(_catalogue.BY_NAME[name], ufunc) for name, ufunc in _ufuncs.sensitivities.items()}


def call(name, arguments, out, where, errors="raise"):
    """`name`'s function on `arguments` with NumPy's meaning of out= and where=; arrays come back
    as arrays (0-d for scalar arguments), table columns as columns of their kind (with errors=
    "coerce", null where the core would refuse the row)."""
    return _planned_call(_PLANS[name], arguments, out, where, errors)


def call_sensitivities(name, arguments, out, where, errors="raise"):
    """`name`'s value and partials on `arguments`, as `call` computes its value: a tuple of arrays."""
    return _planned_call(SENSITIVITY_PLANS[name], arguments, out, where, errors)


def _planned_call(plan, arguments, out, where, errors):
    if type(errors) is str and errors == "raise":
        # Plain arrays and floats: the extension makes the call as _dispatch would, a small one
        # that can refuse into fresh outputs copied into out= once accepted.
        result = _fast_call_into(plan.ufunc, plan.decides_elements, out, where, *arguments)
        if result is not NotImplemented:
            return result
    return _as_arrays(_dispatch(plan, arguments, out, where, errors))


def _dispatch(plan, arguments, out, where, errors="raise"):
    coerce = _columns.checked_errors(plan.function.name, errors) == "coerce"
    for position, parameter in plan.integers:
        value = arguments[position]
        # A Python int too large for NumPy's int64 would fail with OverflowError before the loop
        # could refuse it as out of range: refuse it here, with the loop's message (coerced, it
        # stands as the first value beyond the bounds, which refuses every row).
        if isinstance(value, int) and not parameter.fits(value):
            if not coerce:
                raise ValueError(parameter.refusal)
            arguments = (*arguments[:position], np.int64(parameter.bounds[1]) + 1, *arguments[position + 1:])
        _refuse_uncastable_integers(plan.function.name, parameter.name, value)
    if out is None and where is True and not plan.sensitivities and not coerce:  # sensitivities() takes columns first
        result = _arrow_adapter.lean(plan.function, arguments)  # null-free Arrow arrays, before any other test
        if result is not None:
            return result
    if _columns.involved((*arguments, where)):
        if out is not None:
            raise TypeError(f"{plan.function.name}() takes no out= with table columns: the result is a new column;"
                            " rows masked with where= come back null")
        if _polars_expressions.is_expression_call((*arguments, where)):
            return _polars_expressions.expression(plan.function, arguments, where, errors=errors)
        return _columns.on_columns(plan.function, arguments, where, errors)  # the lean path was tried already
    if coerce:
        _refuse_coerce(plan.function)
    ufunc = plan.ufunc
    if plan.generalised:  # a generalised ufunc has no where= of its own: its loop takes the mask last
        arguments += (where,)
    dask_array = _optional.dask_array()
    if dask_array is not None and any(isinstance(a, dask_array.Array) for a in (*arguments, where)):
        return _on_dask(plan, dask_array, arguments, out, where)
    _refuse_overlapping_outputs(plan.function, out)
    try:
        if out is not None and plan.decides_elements:
            arguments, where = _materialised(arguments), _materialised((where,))[0]
            _decide_refusals(plan, arguments, where)
        if plan.generalised:
            return ufunc(*arguments, out=(None,) * plan.nout if out is None else out)
        return ufunc(*arguments, out=(None,) * plan.nout if out is None else out, where=where)
    except TypeError as error:  # NumPy's "ufunc not supported for the input types" names no argument
        _refuse_non_numbers(plan.function, arguments)
        raise error


def _refuse_coerce(function):
    """errors="coerce" takes table columns, which have a null to give: a NumPy array has none."""
    raise TypeError(f"{function.name}(): errors='coerce' takes table columns (Polars, Arrow, pandas), which have"
                    " nulls; a NumPy array has none: pass where= the elements the core accepts"
                    f" (pykoristar_vectorized.accepted({function.name}, ...)) and out= an array that keeps the others")


def _decide_refusals(plan, arguments, where):
    """Raises the call's refusal, if it has one, before out= is written.

    NumPy calls a loop once per chunk of a call (a where= mask's runs, a buffered cast, an outer
    dimension), and each loop decides its own chunk's elements before it writes them: a refusal
    in a later chunk would come after the earlier ones were written. So the ufunc is called first
    with its loops marked check-only on this thread: they decide every element and write nothing
    (into fresh outputs, which stay untouched and unread)."""
    previous = _ufuncs.set_check_only(plan.function.name)
    try:
        plan.ufunc(*arguments, out=(None,) * plan.nout, where=where)
    finally:
        _ufuncs.set_check_only(previous)


def _materialised(arguments):
    """Each argument as the array NumPy makes of it, made once: an object whose __array__ gives
    other values on each call would show the check one array and the loop another."""
    return tuple(a if isinstance(a, (np.ndarray, np.generic, bool, int, float)) else np.asanyarray(a)
                 for a in arguments)


def _refuse_overlapping_outputs(function, out):
    """A ValueError where two out= arrays share an element: one would silently overwrite the other's
    results (NumPy's ufuncs allow it). Views that interleave without sharing one, such as the
    columns of one array, are fine; a layout too hard to tell (NumPy gives up past its work bound,
    after comparing the bounds) counts as sharing."""
    if not isinstance(out, tuple):
        return
    arrays = [o for o in out if isinstance(o, np.ndarray)]
    for i, first in enumerate(arrays):
        for second in arrays[i + 1:]:
            try:
                shared = np.shares_memory(first, second, max_work=100_000)
            except np.exceptions.TooHardError:
                shared = True
            if shared:
                raise ValueError(f"{function.name}(): two of the out= arrays share memory; each output needs"
                                 " its own")


def _refuse_non_numbers(function, arguments):
    """A TypeError naming the first parameter given what NumPy cannot cast safely to float64 (str,
    complex, objects, datetimes, long double), as the column front and the Numba overloads do."""
    for parameter, value in zip(function.parameters, arguments):
        try:
            dtype = value.dtype if isinstance(getattr(value, "dtype", None), np.dtype) else np.asarray(value).dtype
        except (TypeError, ValueError):  # ragged nesting: NumPy's own error stands
            continue
        if not np.can_cast(dtype, np.int64 if parameter.kind == "integer" else np.float64):
            wanted = "a series of numbers" if parameter.kind == "series" else \
                "integers" if parameter.kind == "integer" else "numbers"
            raise TypeError(f"{function.name}() argument {parameter.name!r} takes {wanted}, not {dtype} values") \
                from None


def _on_dask(plan, dask_array, arguments, out, where):
    """The result dtypes are given, not inferred: Dask would infer them by calling the ufunc on
    uninitialised elements, which a guard may refuse; and Dask's own dispatch refuses a
    two-output ufunc."""
    ufunc = plan.ufunc
    chunked = [a for a in (*arguments, where) if isinstance(a, dask_array.Array)]
    # Several chunks: Dask's threads compute one each, and the pool stays out of their way.
    task = functools.partial(_one_thread, ufunc) if any(a.npartitions > 1 for a in chunked) else ufunc
    if plan.nout == 1 and not plan.generalised:
        return dask_array.core.elemwise(task, *arguments, out=out, where=where, dtype=plan.result_dtypes[0])
    if out is not None or (where is not True and not plan.generalised):
        raise TypeError(f"{ufunc.__name__} takes no out= or where= on Dask arrays")
    return dask_array.apply_gufunc(task, plan.signature, *arguments,
                                   output_dtypes=plan.result_dtypes if plan.nout > 1 else plan.result_dtypes[0])


def _one_thread(ufunc, *arguments, **keywords):
    """Call `ufunc` with its loops kept on this thread: a Dask task, one chunk of several."""
    previous = _ufuncs.set_serial(True)
    try:
        return ufunc(*arguments, **keywords)
    finally:
        _ufuncs.set_serial(previous)


def _as_arrays(result):
    # NumPy answers 0-d inputs with scalars; these functions always give arrays.
    if isinstance(result, np.generic):
        return np.asarray(result)
    if isinstance(result, tuple):
        return tuple(_as_arrays(item) for item in result)
    return result


def _refuse_uncastable_integers(name, parameter, value):
    """An integer parameter given values NumPy cannot cast safely to int64 (floats, uint64): a
    TypeError that names the parameter, where NumPy's own does not say which argument it means."""
    if isinstance(value, (float, complex, list, tuple)):
        dtype = np.asarray(value).dtype
    else:
        dtype = getattr(value, "dtype", None)
    if isinstance(dtype, np.dtype) and dtype.kind in "biufc" and not np.can_cast(dtype, np.int64):
        raise TypeError(f"{name}() argument {parameter!r} takes integers (int64 or narrower), not {dtype} values")
