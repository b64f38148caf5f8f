"""The Numba overloads of the scalar functions and of their sensitivities, _numba_overloads.py:
each calls the function's C entry point and raises the refusals it can meet."""

import math

from .array_functions import default


def _calling(function, call, returned):
    """The body of an implementation: the integers' bounds, the call, its status, the result."""
    body = ""
    for p in function.integers:
        least, greatest = p.bounds
        body += (f"        if {p.name} < {least} or {p.name} > {greatest}:\n"
                 f"            refused()\n"
                 f'            raise ValueError("{p.refusal}")\n')
    body += f"        {call}\n"
    if function.guard is not None:
        body += f'        if status == 1:\n            refused()\n            raise ValueError("{function.guard.refusal}")\n'
    if function.generalised:
        body += '        if status == 2:\n            raise MemoryError("out of memory for a series")\n'
    body += (f'        if status != 0:\n            raise SystemError("{function.name}: the core failed '
             'in a way it does not document")\n')
    return body + f"        return {returned}\n"


def numba_overload(function):
    """The typing function (the scalar function's parameters and defaults) and its implementation,
    which calls the C entry point and raises the refusals it can meet."""
    parameters = ", ".join(p.name + default(p) for p in function.parameters)
    arguments = ", ".join(f"_np.ascontiguousarray({p.name})" if p.kind == "series" else p.name
                          for p in function.parameters)
    outputs = {"value": "result", "boolean": "result", "pair": "up, down"}[function.result]
    body = _calling(function, f"status, {outputs} = call({arguments})",
                    "(up, down)" if function.result == "pair" else "result")
    return f'''\


@_overload(_pykoristar.{function.area}.{function.name})
def {function.name}({parameters}):
    function = _BY_NAME["{function.name}"]
    _check(function, ({", ".join(function.names)},))
    call = _entry(function)
    refused = _refusal(function)  # marks the compiled code of each refusal

    def impl({parameters}):
{body}
    return impl
'''


def sensitivities_overload(function):
    """The named tuple of the function's partials, and an overload of
    pykoristar_vectorized.sensitivities() that types a call of this function (the scalar function's
    parameters and defaults after it) and gives its sensitivities from the C entry point. A
    series' partials are a slice of one array the core writes into."""
    name = function.name
    parameters = ", ".join(p.name + default(p) for p in function.parameters)
    body = "".join(f"        c_{p.name} = _np.ascontiguousarray({p.name})\n"
                   for p in function.parameters if p.kind == "series")
    arguments = ", ".join(f"c_{p.name}" if p.kind == "series" else p.name for p in function.parameters)
    if function.generalised:
        widths, parts = [], []
        for p in function.partials:
            start = " + ".join(widths) or "0"
            width = f"len(c_{p.name})" if p.kind == "series" else "1"
            parts.append(f"partials[{start}:{start} + {width}]" if p.kind == "series" else f"partials[{start}]")
            widths.append(width)
        body += f"        partials = _np.empty({' + '.join(widths)})\n"
        call = f"status, result = call({arguments}, partials)"
    else:
        parts = [f"partials[{i}]" for i in range(len(function.partials))]
        call = f"status, result, partials = call({arguments})"
    body += _calling(function, call, f"_Sensitivities(result, {name}_partials({', '.join(parts)}))")
    fields = "".join(f'"{p.name}", ' for p in function.partials)
    return f'''\


{name}_partials = _namedtuple("{name}_partials", ({fields}))


@_overload(_sensitivities)
def {name}_sensitivities(function, {parameters}):
    if getattr(function, "typing_key", None) is not _pykoristar.{function.area}.{name}:
        return None  # another function's overload types the call
    function = _BY_NAME["{name}"]
    _check(function, ({", ".join(function.names)},))
    call = _sensitivities_entry(function)
    refused = _refusal(function)  # marks the compiled code of each refusal

    def impl(function, {parameters}):
{body}
    return impl
'''


def numba_module(functions):
    nan = any(p.default is not None and math.isnan(p.default) for f in functions for p in f.parameters)
    return (
        '"""The Numba overload of every function of pykoristar, and of its sensitivities, each calling\n'
        'its C entry point."""\n\n'
        "# Written by python/generate_fronts.py from the catalogue of the core's functions.\n\n"
        "from collections import namedtuple as _namedtuple\n\n"
        "import numpy as _np\n"
        "from numba.extending import overload as _overload  # type: ignore[import-untyped, import-not-found, unused-ignore]\n\n"
        "import pykoristar as _pykoristar\n"
        "from pykoristar_vectorized._catalogue import BY_NAME as _BY_NAME\n"
        "from pykoristar_vectorized._numba import Sensitivities as _Sensitivities\n"
        "from pykoristar_vectorized._numba import check as _check\n"
        "from pykoristar_vectorized._numba import entry as _entry\n"
        "from pykoristar_vectorized._numba import refusal as _refusal\n"
        "from pykoristar_vectorized._numba import sensitivities_entry as _sensitivities_entry\n"
        "from pykoristar_vectorized._sensitivities import sensitivities as _sensitivities\n"
        + ("\n_NAN = float(\"nan\")  # a default meaning \"not given\"\n" if nan else "")
        + "".join(numba_overload(function) for function in functions)
        + "".join(sensitivities_overload(function) for function in functions if function.partials))
