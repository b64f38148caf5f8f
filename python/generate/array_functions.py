"""Each area's public array functions, <area>.py: one real function per row, with NumPy's out=
and where=, and a docstring that says what the scalar one-liners cannot (formula, guard, idiom)."""

import math
import textwrap


def docstring(function):
    """The formula, the guard and the where= idiom: what the scalar one-liners cannot say."""
    paragraphs = [
        function.summary,
        f"Applied element-wise, same bits as `pykoristar.{function.area}.{function.name}`::",
        f"    {function.formula}",
        "Every argument is array-like; the arguments broadcast against each other as in a NumPy"
        " ufunc, and integer and float arrays are cast to float64 by NumPy's safe rules.",
    ]
    if any(p.kind == "series" for p in function.parameters):
        paragraphs.append(
            f"Series parameters run along the last axis ({function.core_dimensions});"
            " the other axes broadcast with the other parameters. On Dask, a series must lie in one"
            " chunk; with xarray, pass this function to xarray.apply_ufunc with the series' dimension"
            " in input_core_dims.")
    paragraphs.append({
        "pair": "Returns a pair of float64 arrays, the up state first; out= takes a pair.",
        "boolean": "Returns a bool array (0-d for scalar arguments).",
        "value": "Returns a float64 array (0-d for scalar arguments).",
    }[function.result])
    paragraphs.append("out= and where= have NumPy's meaning: where `where` is False the element is not"
                      " computed and `out` keeps what it held.")
    if function.refuses:
        paragraphs.append("errors=\"raise\" (the default) fails the call on an element the core refuses;"
                          " with table columns (Polars, Arrow, pandas), errors=\"coerce\" makes such a row null"
                          " instead, as a row masked with where= is.")
    for condition, refusal in function.mask_guards:
        paragraphs += [
            f"Guard: unless {condition}, the whole call raises ValueError: {refusal}. Mask such elements"
            " out to keep going past them::",
            f"    {function.name}(..., where={condition}, out=np.full(shape, np.nan))",
        ]
    return "\n\n".join(text if text.startswith("    ") else textwrap.fill(text, 88) for text in paragraphs)


def default(parameter):
    if parameter.default is None:
        return ""
    return "=_NAN" if math.isnan(parameter.default) else f"={parameter.default!r}"


def source(function):
    """One public function: its parameters and defaults, NumPy's out= and where=, pandas' errors=
    (a refused row of table columns null with "coerce"), its docstring.

    Plain NumPy arrays and floats go straight to the ufunc (fast_call answers NotImplemented
    for anything else); out=, where=, Dask, table columns and Python ints take the general path.
    """
    names = ", ".join(p.name for p in function.parameters)
    arguments = names + ("," if len(function.parameters) == 1 else "")
    text = textwrap.indent(docstring(function), "    ").lstrip()
    return f'''\


def {function.name}({", ".join(p.name + default(p) for p in function.parameters)}, *, out=None, where=True, errors="raise"):
    """{text}
    """
    if out is None and where is True and errors == "raise":
        result = _fast_call(_ufunc_{function.name}, {names})
        if result is not NotImplemented:
            return result
    return _call("{function.name}", ({arguments}), out, where, errors)


{function.name}.ufunc = _ufunc_{function.name}  # the NumPy ufunc behind it
'''


def module(area, description, functions):
    names = [function.name for function in functions]
    return (
        f'"""{description}, element-wise over arrays."""\n\n'
        "# Written by python/generate_fronts.py from the catalogue of the core's functions.\n\n"
        "from pykoristar_vectorized._arrays import call as _call\n"
        "from pykoristar_vectorized._ufuncs import fast_call as _fast_call\n"
        + "".join(f"from pykoristar_vectorized._ufuncs import {name} as _ufunc_{name}\n" for name in names)
        + f"\n__all__ = {names!r}\n"
        + ("\n_NAN = float(\"nan\")  # a default meaning \"not given\"\n"
           if any(p.default is not None and math.isnan(p.default) for f in functions for p in f.parameters) else "")
        + "".join(source(function) for function in functions))


