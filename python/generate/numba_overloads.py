"""The Numba overloads of the scalar functions, _numba_overloads.py: each calls the function's C
entry point and raises the refusals it can meet."""

import math

from .array_functions import default


def numba_overload(function):
    """The typing function (the scalar function's parameters and defaults) and its implementation,
    which calls the C entry point and raises the refusals it can meet."""
    parameters = ", ".join(p.name + default(p) for p in function.parameters)
    arguments = ", ".join(f"_np.ascontiguousarray({p.name})" if p.kind == "series" else p.name
                          for p in function.parameters)
    outputs = {"value": "result", "boolean": "result", "pair": "up, down"}[function.result]
    body = ""
    for p in function.integers:
        least, greatest = p.bounds
        body += (f"        if {p.name} < {least} or {p.name} > {greatest}:\n"
                 f"            refused()\n"
                 f'            raise ValueError("{p.refusal}")\n')
    body += f"        status, {outputs} = call({arguments})\n"
    if function.guard is not None:
        body += f'        if status == 1:\n            refused()\n            raise ValueError("{function.guard.refusal}")\n'
    if function.generalised:
        body += '        if status == 2:\n            raise MemoryError("out of memory for a series")\n'
    body += (f'        if status != 0:\n            raise SystemError("{function.name}: the core failed '
             'in a way it does not document")\n')
    body += f"        return {'(up, down)' if function.result == 'pair' else 'result'}\n"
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


def numba_module(functions):
    nan = any(p.default is not None and math.isnan(p.default) for f in functions for p in f.parameters)
    return (
        '"""The Numba overload of every function of pykoristar, each calling its C entry point."""\n\n'
        "# Written by python/generate_fronts.py from the catalogue of the core's functions.\n\n"
        "import numpy as _np\n"
        "from numba.extending import overload as _overload  # type: ignore[import-untyped, import-not-found, unused-ignore]\n\n"
        "import pykoristar as _pykoristar\n"
        "from pykoristar_vectorized._catalogue import BY_NAME as _BY_NAME\n"
        "from pykoristar_vectorized._numba import check as _check\n"
        "from pykoristar_vectorized._numba import entry as _entry\n"
        "from pykoristar_vectorized._numba import refusal as _refusal\n"
        + ("\n_NAN = float(\"nan\")  # a default meaning \"not given\"\n" if nan else "")
        + "".join(numba_overload(function) for function in functions))


