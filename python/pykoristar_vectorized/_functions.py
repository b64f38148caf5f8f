"""The public array functions, made from the extension's registration table.

A NumPy ufunc takes its inputs by position only and knows no defaults. Each
public function adds what its scalar twin has, the parameter names and the
defaults, plus NumPy's keyword-only ``out=`` and ``where=``, and hands the call
to its ufunc: the ufunc does the broadcasting, the casting and the loop.
"""

import functools
import sys
import textwrap

import numpy as np

from pykoristar_vectorized import _tables, _ufuncs

# The source of every function, so that each has a real signature that inspect,
# IDEs and keyword arguments see. Plain NumPy arrays and floats go straight to the
# ufunc (call_plain answers NotImplemented for anything else); out=, where=, Dask,
# table columns and Python ints for m take the general path.
_TEMPLATE = """\
def {name}({parameters}, *, out=None, where=True):
    if out is None and where is True:
        result = call_plain(ufunc, {arguments})
        if result is not NotImplemented:
            return result
    return call({arguments}, out=out, where=where)
"""


def _source(name, parameters, names):
    return _TEMPLATE.format(name=name, parameters=parameters, arguments=", ".join(names))


def _as_arrays(result):
    # NumPy answers 0-d inputs with scalars; these functions always give arrays.
    if isinstance(result, np.generic):
        return np.asarray(result)
    if isinstance(result, tuple):
        return tuple(_as_arrays(item) for item in result)
    return result


def _one_thread(ufunc, *arguments, **keywords):
    """Call `ufunc` with its loops kept on this thread: a Dask task, one chunk of several."""
    previous = _ufuncs.set_serial(True)
    try:
        return ufunc(*arguments, **keywords)
    finally:
        _ufuncs.set_serial(previous)


def _caller(name, names, ufunc, refusal):
    """Call `ufunc` with NumPy's meaning of out= and where=, on NumPy and Dask arrays and on table columns.

    A generalised ufunc has no where= of its own: its loop takes the mask as its
    last input. On Dask arrays the result dtypes are given, not inferred: Dask
    would infer them by calling the ufunc on uninitialised elements, which a
    guard may refuse; and Dask's own dispatch refuses a two-output ufunc.
    """
    generalised = ufunc.signature is not None
    nout = ufunc.nout
    signature = ufunc.signature or ",".join(["()"] * ufunc.nin) + "->" + ",".join(["()"] * nout)
    inputs, results = ufunc.types[0].split("->")
    result_dtypes = [np.dtype(code) for code in results]
    # A Python int too large for NumPy's int64 would fail with OverflowError before the loop
    # could refuse it as out of range: refuse it here, with the loop's message.
    int_positions = [position for position, code in enumerate(inputs) if code in "lq"]
    function = _tables.Function(name, names, ufunc)

    def call(*arguments, out, where):
        return _as_arrays(dispatch(*arguments, out=out, where=where))

    def dispatch(*arguments, out, where):
        for position in int_positions:
            value = arguments[position]
            if isinstance(value, int) and not -(2**31) <= value < 2**31:
                raise ValueError(refusal)
            _refuse_uncastable_counts(name, names[position], value)
        if out is None and where is True:
            result = _tables.plain_arrow(function, arguments)  # a SQL engine's batch: the lean path
            if result is not None:
                return result
        if _tables.involved((*arguments, where)):
            return _tables.call(function, arguments, out, where)
        if generalised:
            arguments += (where,)
        dask_array = sys.modules.get("dask.array")  # without Dask imported there is no Dask array
        if dask_array is not None and any(isinstance(a, dask_array.Array) for a in (*arguments, where)):
            chunked = [a for a in (*arguments, where) if isinstance(a, dask_array.Array)]
            # Several chunks: Dask's threads compute one each, and the pool stays out of their way.
            task = functools.partial(_one_thread, ufunc) if any(a.npartitions > 1 for a in chunked) else ufunc
            if nout == 1 and not generalised:
                return dask_array.core.elemwise(task, *arguments, out=out, where=where, dtype=result_dtypes[0])
            if out is not None or (where is not True and not generalised):
                raise TypeError(f"{ufunc.__name__} takes no out= or where= on Dask arrays")
            return dask_array.apply_gufunc(task, signature, *arguments,
                                           output_dtypes=result_dtypes if nout > 1 else result_dtypes[0])
        if generalised:
            return ufunc(*arguments, out=out)
        return ufunc(*arguments, out=(None,) * nout if out is None else out, where=where)

    return call


def _refuse_uncastable_counts(name, parameter, value):
    """An integer parameter given values NumPy cannot cast safely to int64 (floats, uint64): a
    TypeError that names the parameter, where NumPy's own does not say which argument it means."""
    if isinstance(value, (float, complex, list, tuple)):
        dtype = np.asarray(value).dtype
    else:
        dtype = getattr(value, "dtype", None)
    if isinstance(dtype, np.dtype) and dtype.kind in "biufc" and not np.can_cast(dtype, np.int64):
        raise TypeError(f"{name}() argument {parameter!r} takes integers (int64 or narrower), not {dtype} values")


def _docstring(area, name, summary, formula, valid, refusal, ufunc):
    """The formula, the guard and the where= idiom: what the scalar one-liners cannot say."""
    paragraphs = [
        summary,
        f"Applied element-wise, same bits as `pykoristar.{area}.{name}`::",
        f"    {formula}",
        "Every argument is array-like; the arguments broadcast against each other as in a NumPy"
        " ufunc, and integer and float arrays are cast to float64 by NumPy's safe rules.",
    ]
    if ufunc.signature is not None:
        paragraphs.append(
            f"Series parameters run along the last axis ({ufunc.signature.split('->')[0].rsplit(',', 1)[0]});"
            " the other axes broadcast with the other parameters. On Dask, a series must lie in one"
            " chunk; with xarray, pass this function to xarray.apply_ufunc with the series' dimension"
            " in input_core_dims.")
    if ufunc.nout > 1:
        paragraphs.append("Returns a pair of float64 arrays, the up state first; out= takes a pair.")
    elif ufunc.types[0].endswith("?"):
        paragraphs.append("Returns a bool array (0-d for scalar arguments).")
    else:
        paragraphs.append("Returns a float64 array (0-d for scalar arguments).")
    paragraphs.append("out= and where= have NumPy's meaning: where `where` is False the element is not"
                      " computed and `out` keeps what it held.")
    if refusal is not None:
        paragraphs += [
            f"Guard: unless {valid}, the whole call raises ValueError: {refusal}. Mask such elements"
            " out to keep going past them::",
            f"    {name}(..., where={valid}, out=np.full(shape, np.nan))",
        ]
    return "\n\n".join(text if text.startswith("    ") else textwrap.fill(text, 88) for text in paragraphs)


def define(namespace, area):
    """Define the functions of `area` in the module `namespace`; return their names in order."""
    names = []
    for row_area, name, parameters, summary, formula, valid, refusal, ufunc in _ufuncs.functions:
        if row_area != area:
            continue
        parameter_names = [parameter.split("=")[0] for parameter in parameters.split(", ")]
        scope = {"call": _caller(name, parameter_names, ufunc, refusal), "ufunc": ufunc, "nan": float("nan"),
                 "call_plain": _ufuncs.call_plain}
        exec(_source(name, parameters, parameter_names), scope)
        function = scope[name]
        function.__module__ = namespace["__name__"]
        function.__qualname__ = name
        function.__doc__ = _docstring(area, name, summary, formula, valid, refusal, ufunc)
        function.ufunc = ufunc  # the NumPy ufunc behind it; a generalised one takes the where mask last
        namespace[name] = function
        names.append(name)
    return names
