"""The array functions' stubs, <area>.pyi, and the extension's, _ufuncs.pyi."""

import math

# Numbers in (an array-like of numbers, integers for an integer parameter), float64
# arrays, a bool array or a pair of float64 arrays out; and a table column in, a column of the
# same kind out, overload by overload, the first column argument deciding (as the front does).
# The columns are told apart by Protocols, so that the stubs import no optional library: a
# Polars Series or expression or a PyArrow array by is_null(), a pandas Series by isna() and its
# index, a Dask array by compute() and its chunks, a Polars expression (whose pair is one struct
# expression, not two) by over() and meta.

FLOATS = "NDArray[np.float64]"
RESULTS = {"value": FLOATS, "boolean": "NDArray[np.bool_]", "pair": f"tuple[{FLOATS}, {FLOATS}]"}
OUTS = {"value": "NDArray[Any]", "boolean": "NDArray[Any]", "pair": "tuple[NDArray[Any], NDArray[Any]]"}
INPUTS = {"value": "_Numbers", "integer": "_Integers", "series": "_Numbers"}
STUB_HEADER = '''\
from collections.abc import Sequence
from typing import Any, Literal, Protocol, TypeVar, overload

import numpy as np
from numpy.typing import NDArray

_Number = float | int | np.bool_ | np.integer[Any] | np.floating[Any]
_Numbers = _Number | NDArray[np.bool_ | np.integer[Any] | np.floating[Any]] | Sequence[_Number] | Sequence[Sequence[_Number]]
_Integers = int | np.integer[Any] | NDArray[np.integer[Any]] | Sequence[int] | Sequence[Sequence[int]]
_Where = bool | np.bool_ | NDArray[np.bool_] | Sequence[bool]
_Errors = Literal["raise", "coerce"]  # "coerce": a refused row of table columns comes back null

class _Table(Protocol):
    """A Polars Series or expression, a PyArrow array or chunked array."""
    def is_null(self) -> Any: ...

class _PandasSeries(Protocol):
    def isna(self) -> Any: ...
    @property
    def index(self) -> Any: ...

class _DaskArray(Protocol):
    def compute(self) -> Any: ...
    @property
    def chunks(self) -> Any: ...

class _Expression(Protocol):
    """A Polars expression."""
    def over(self, *args: Any, **kwargs: Any) -> Any: ...
    @property
    def meta(self) -> Any: ...

_Column = _Table | _PandasSeries | _DaskArray
_C = TypeVar("_C", bound=_Column)
_E = TypeVar("_E", bound=_Expression)
'''


def _stub_parameters(function, first_column=None, column="_C"):
    """The parameters of one overload: numbers only, or numbers before the first column argument
    (at `first_column`, typed `column`) and numbers or columns after it. The column and the
    parameters before it are required there: an overload whose type variable no argument binds
    would match a call that leaves it out, with a result of Never."""
    text = []
    for position, parameter in enumerate(function.parameters):
        annotation = INPUTS[parameter.kind]
        if first_column is not None and position == first_column:
            annotation = column
        elif first_column is not None and position > first_column:
            annotation += " | _Column"
        if parameter.default is not None and (first_column is None or position > first_column):
            annotation += f" = {'...' if math.isnan(parameter.default) else parameter.default}"  # NaN has no literal
        text.append(f"{parameter.name}: {annotation}")
    return text


def stub(function):
    # The columns' overloads first: a checker that cannot type an argument (a library without
    # stubs) takes the first overload that fits, and a column's kind then stays unknown rather
    # than wrongly an array.
    lines = []
    columns = "*, out: None = None, where: _Where | _Column = True, errors: _Errors = ..."
    if function.result == "pair":  # an expression's pair is one struct expression
        for position in range(len(function.parameters)):
            parameters = _stub_parameters(function, position, "_E") + [columns]
            lines.append(f"@overload\ndef {function.name}({', '.join(parameters)}) -> _E: ...")
    result = "tuple[_C, _C]" if function.result == "pair" else "_C"
    for position in range(len(function.parameters)):
        parameters = _stub_parameters(function, position) + [columns]
        lines.append(f"@overload\ndef {function.name}({', '.join(parameters)}) -> {result}: ...")
    arrays = _stub_parameters(function) + [f"*, out: {OUTS[function.result]} | None = None, where: _Where = True,"
                                           ' errors: Literal["raise"] = "raise"']
    lines.append(f"@overload\ndef {function.name}({', '.join(arrays)}) -> {RESULTS[function.result]}: ...")
    return "\n".join(lines) + "\n"


def module_stub(area, description, functions):
    names = [function.name for function in functions]
    return (f'"""{description}, element-wise over arrays."""\n\n{STUB_HEADER}\n__all__ = {names!r}\n\n'
            + "".join(map(stub, functions)))


UFUNCS_STUB = '''\
"""The ufuncs behind pykoristar_vectorized; use the functions of its submodules."""

from typing import Any

import numpy as np

direct_entry_points: dict[str, int]  # the functions of doubles to a double that refuse nothing, by their C entry point's symbol
# name: ragged(valid, arguments), each series function on rows whose series differ in length
ragged: dict[str, Any]
sensitivities: dict[str, np.ufunc]  # name: the ufunc of its value and its partials (value results only)
accepted: dict[str, np.ufunc]  # name: where the function accepts an element, for those that can refuse one
{ufuncs}
def get_num_threads() -> int: ...
def set_num_threads(threads: int) -> int: ...
def set_serial(serial: bool) -> bool: ...
def set_check_only(name: str | None) -> str | None: ...
def fast_call(ufunc: np.ufunc, /, *inputs: object) -> Any: ...
def fast_call_into(ufunc: np.ufunc, decides: bool, out: object, where: object, /, *inputs: object) -> Any: ...
'''




def package_stub(areas):
    """The package's own stub, python/pykoristar_vectorized/__init__.pyi: its areas and its functions."""
    names = [*areas, "get_num_threads", "set_num_threads", "get_include", "get_library", "sensitivities",
             "Sensitivities", "accepted"]
    return ('"""Koristar on arrays: every pykoristar function, element-wise over NumPy arrays."""\n\n'
            "# Written by python/generate_fronts.py from the catalogue (make regenerate): do not edit.\n\n"
            "from collections.abc import Callable\n"
            "from types import MappingProxyType\n"
            "from typing import Any, Literal, SupportsIndex\n\n"
            + "".join(f"from pykoristar_vectorized import {area} as {area}\n" for area in areas)
            + f"\n__all__ = {names!r}\n\n"
            "def get_num_threads() -> int: ...\n"
            "def set_num_threads(n: SupportsIndex) -> int: ...\n"
            "def get_include() -> str: ...\n"
            "def get_library() -> str: ...\n\n"
            "class Sensitivities:\n"
            "    __match_args__ = ('value', 'partials')\n"
            "    value: Any\n"
            "    partials: MappingProxyType[str, Any]\n"
            "    def __init__(self, value: Any, partials: MappingProxyType[str, Any]) -> None: ...\n\n"
            "def sensitivities(function: Callable[..., Any], /, *args: Any, out: Any = None, where: Any = True,\n"
            "                  errors: Literal['raise', 'coerce'] = 'raise', **kwargs: Any) -> Sensitivities: ...\n"
            "def accepted(function: Callable[..., Any], /, *args: Any, **kwargs: Any) -> Any: ...\n")
