#!/usr/bin/env python3
"""Write the source of the public array functions and their type stubs from the catalogue.

Usage: generate_fronts.py CATALOGUE_DEF REFUSALS_HPP OUTPUT_DIRECTORY
       generate_fronts.py --repository ROOT

With --repository it rewrites instead the files kept in the repository that the list gives: the C
entry points' declarations (core/include/ks/c_api_functions.h) and the scalar module's stubs
(python/pykoristar-stubs), which `make regenerate` runs and a test keeps current.

A build step: it reads core/include/ks/catalogue.def (the one list of the functions) and
the refusal messages of core/include/ks/refusals.hpp as they stand, and writes, for each
area, the module pykoristar_vectorized/<area>.py with one real function per row and its
stub <area>.pyi; the stub of the extension, _ufuncs.pyi; and the Numba overloads of the
scalar functions, _numba_overloads.py. Nothing here is imported
at run time, and nothing runs the extension: a cross build writes the same files.
"""

import importlib.util
import math
import pathlib
import re
import sys
import textwrap

TOKEN = re.compile(r'\s*(?:(?P<string>"(?:[^"\\]|\\.)*")|(?P<number>[0-9][0-9.eE+-]*)|(?P<name>\w+)|(?P<punct>[(),]))')
COMMENT = re.compile(r"//[^\n]*")
REFUSAL = re.compile(r'inline constexpr char (\w+)\[\] = ((?:"(?:[^"\\]|\\.)*"\s*)+);')


def _load_model():
    """The package's model of a row, loaded by its path: the package itself is not built yet."""
    path = pathlib.Path(__file__).resolve().parent / "pykoristar_vectorized" / "_model.py"
    # A name of its own: an installed package's _model, if one is imported, stays as it is.
    spec = importlib.util.spec_from_file_location("_generate_fronts_model", path)
    model = importlib.util.module_from_spec(spec)
    sys.modules[spec.name] = model  # dataclasses looks its module up while it builds the classes
    spec.loader.exec_module(model)
    return model


_model = _load_model()
Function, Guard, Parameter = _model.Function, _model.Guard, _model.Parameter


# ---------------------------------------------------------------------------
# Reading the list: macro calls whose arguments are names, numbers, string literals (adjacent
# ones joined, as in C++) and nested macro calls.

def _tokens(text):
    text = "\n".join(line for line in COMMENT.sub("", text).splitlines() if not line.lstrip().startswith("#"))
    position, tokens = 0, []
    while text[position:].strip():
        match = TOKEN.match(text, position)
        if match is None:
            raise SyntaxError(f"catalogue: cannot read {text[position:position + 40]!r}")
        kind = match.lastgroup
        tokens.append((kind, match.group(kind)))
        position = match.end()
    return tokens


def _string(literal):
    return literal[1:-1].encode().decode("unicode_escape")


def _expressions(tokens, position, closing):
    """The comma-separated arguments from `position` up to the closing parenthesis."""
    arguments = []
    while tokens[position] != ("punct", ")"):
        value, position = _expression(tokens, position)
        arguments.append(value)
        if tokens[position] == ("punct", ","):
            position += 1
    return arguments, position + 1


def _expression(tokens, position):
    kind, text = tokens[position]
    if kind == "string":
        parts = []
        while position < len(tokens) and tokens[position][0] == "string":
            parts.append(_string(tokens[position][1]))
            position += 1
        return "".join(parts), position
    if kind == "number":
        return float(text), position + 1
    if kind == "name" and tokens[position + 1:position + 2] == [("punct", "(")]:
        arguments, position = _expressions(tokens, position + 2, ")")
        return (text, *arguments), position
    if kind == "name":
        return text, position + 1
    raise SyntaxError(f"catalogue: unexpected {text!r}")


def read_refusals(text):
    return {name: "".join(_string(part) for part in re.findall(r'"(?:[^"\\]|\\.)*"', literal))
            for name, literal in REFUSAL.findall(text)}


def read_catalogue(text, refusals):
    """The areas (name: description) and the functions of the list, in order."""
    tokens, position = _tokens(text), 0
    areas, functions = {}, []
    while position < len(tokens):
        call, position = _expression(tokens, position)
        if call[0] == "KS_AREA":
            areas[call[1]] = call[2]
        elif call[0] == "KS_FUNCTION":
            area, name, result, summary, formula, guard, *parameters = call[1:]
            functions.append(Function(area, name, result, summary, formula, _guard(guard, refusals),
                                      tuple(_parameter(parameter) for parameter in parameters)))
        else:
            raise SyntaxError(f"catalogue: unknown row {call[0]}")
    return areas, functions


def _guard(guard, refusals):
    if guard == "KS_UNGUARDED":
        return None
    kind, condition, refusal = guard
    return Guard(condition, refusals[refusal], kind == "KS_GUARD")


def _parameter(parameter):
    kind = {"KS_VALUE": "value", "KS_VALUE_OR": "value", "KS_INTEGER": "integer", "KS_SERIES": "series"}
    default = None
    if parameter[0] == "KS_VALUE_OR":
        default = math.nan if parameter[2] == "KS_NAN" else parameter[2]
    return Parameter(parameter[1], kind[parameter[0]], default)


# ---------------------------------------------------------------------------
# What the array functions say and take.

def core_dimensions(function):
    """The inputs of a generalised ufunc's signature, as the extension builds it: "(),(n),(k)"."""
    letters = iter("nklp")
    return ",".join(f"({next(letters)})" if p.kind == "series" else "()" for p in function.parameters)


def guards(function, refusals):
    """(condition, refusal) of each guard an element mask can avoid: the core's, and the 32-bit
    range of an integer parameter, which the binding enforces with the core's wording."""
    found = [parameter for parameter in function.parameters if parameter.kind == "integer"]
    rules = [(f"({p.name} >= -2**31) & ({p.name} < 2**31)", p.name + refusals["int32_out_of_range"]) for p in found]
    if function.guard is not None and function.guard.per_element:
        rules.insert(0, (function.guard.condition, function.guard.refusal))
    return rules


def docstring(function, refusals):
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
            f"Series parameters run along the last axis ({core_dimensions(function)});"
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
    for condition, refusal in guards(function, refusals):
        paragraphs += [
            f"Guard: unless {condition}, the whole call raises ValueError: {refusal}. Mask such elements"
            " out to keep going past them::",
            f"    {function.name}(..., where={condition}, out=np.full(shape, np.nan))",
        ]
    return "\n\n".join(text if text.startswith("    ") else textwrap.fill(text, 88) for text in paragraphs)


def _default(parameter):
    if parameter.default is None:
        return ""
    return "=_NAN" if math.isnan(parameter.default) else f"={parameter.default!r}"


def source(function, refusals):
    """One public function: its parameters and defaults, NumPy's out= and where=, its docstring.

    Plain NumPy arrays and floats go straight to the ufunc (fast_call answers NotImplemented
    for anything else); out=, where=, Dask, table columns and Python ints take the general path.
    """
    names = ", ".join(p.name for p in function.parameters)
    arguments = names + ("," if len(function.parameters) == 1 else "")
    text = textwrap.indent(docstring(function, refusals), "    ").lstrip()
    return f'''\


def {function.name}({", ".join(p.name + _default(p) for p in function.parameters)}, *, out=None, where=True):
    """{text}
    """
    if out is None and where is True:
        result = _fast_call(_ufunc_{function.name}, {names})
        if result is not NotImplemented:
            return result
    return _call("{function.name}", ({arguments}), out, where)


{function.name}.ufunc = _ufunc_{function.name}  # the NumPy ufunc behind it
'''


def module(area, description, functions, refusals):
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
        + "".join(source(function, refusals) for function in functions))


# ---------------------------------------------------------------------------
# The overloads that make each scalar function callable in Numba-compiled code.

def numba_overload(function, refusals):
    """The typing function (the scalar function's parameters and defaults) and its implementation,
    which calls the C entry point and raises the refusals it can meet."""
    parameters = ", ".join(p.name + _default(p) for p in function.parameters)
    arguments = ", ".join(f"_np.ascontiguousarray({p.name})" if p.kind == "series" else p.name
                          for p in function.parameters)
    outputs = {"value": "result", "boolean": "result", "pair": "up, down"}[function.result]
    body = ""
    for p in function.parameters:
        if p.kind == "integer":
            body += (f"        if {p.name} < -2147483648 or {p.name} > 2147483647:\n"
                     f"            refused()\n"
                     f'            raise ValueError("{p.name}{refusals["int32_out_of_range"]}")\n')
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


def numba_module(functions, refusals):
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
        + "".join(numba_overload(function, refusals) for function in functions))


# ---------------------------------------------------------------------------
# The package's rows: _catalogue.py builds the model's rows at import time, in the list's order.

def _literal(value):
    if isinstance(value, float) and math.isnan(value):
        return "_NAN"
    return repr(value)


def catalogue_module(areas, functions, refusals):
    def parameter(p):
        default = "" if p.default is None else f", {_literal(p.default)}"
        return f"Parameter({p.name!r}, {p.kind!r}{default})"

    def row(f):
        guard = "None" if f.guard is None else \
            f"Guard({f.guard.condition!r}, {f.guard.refusal!r}, per_element={f.guard.per_element!r})"
        return (f"    Function({f.area!r}, {f.name!r}, {f.result!r},\n"
                f"             summary={f.summary!r},\n"
                f"             formula={f.formula!r},\n"
                f"             guard={guard},\n"
                f"             parameters=({''.join(parameter(p) + ', ' for p in f.parameters).rstrip()})),\n")

    return (
        '"""The list of the functions, as the package reads it: every front takes its functions from here."""\n\n'
        "# Written by python/generate_fronts.py from core/include/ks/catalogue.def and the core's messages.\n\n"
        "from pykoristar_vectorized._model import Function, Guard, Parameter\n\n"
        '_NAN = float("nan")  # a default meaning "not given"\n\n'
        "# area: its description, in order\n"
        "AREAS = {\n" + "".join(f"    {a!r}: {d!r},\n" for a, d in areas.items()) + "}\n\n"
        "# The message for an integer outside the core's 32-bit int, after the parameter's name.\n"
        f"INT32_OUT_OF_RANGE = {refusals['int32_out_of_range']!r}\n\n"
        "FUNCTIONS = (\n" + "".join(map(row, functions)) + ")\n\n"
        "BY_NAME = {function.name: function for function in FUNCTIONS}\n")


# ---------------------------------------------------------------------------
# The stubs. Numbers in (an array-like of numbers, integers for an integer parameter), float64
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
from typing import Any, Protocol, TypeVar, overload

import numpy as np
from numpy.typing import NDArray

_Number = float | int | np.bool_ | np.integer[Any] | np.floating[Any]
_Numbers = _Number | NDArray[np.bool_ | np.integer[Any] | np.floating[Any]] | Sequence[_Number] | Sequence[Sequence[_Number]]
_Integers = int | np.integer[Any] | NDArray[np.integer[Any]] | Sequence[int] | Sequence[Sequence[int]]
_Where = bool | np.bool_ | NDArray[np.bool_] | Sequence[bool]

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
    columns = "*, out: None = None, where: _Where | _Column = True"
    if function.result == "pair":  # an expression's pair is one struct expression
        for position in range(len(function.parameters)):
            parameters = _stub_parameters(function, position, "_E") + [columns]
            lines.append(f"@overload\ndef {function.name}({', '.join(parameters)}) -> _E: ...")
    result = "tuple[_C, _C]" if function.result == "pair" else "_C"
    for position in range(len(function.parameters)):
        parameters = _stub_parameters(function, position) + [columns]
        lines.append(f"@overload\ndef {function.name}({', '.join(parameters)}) -> {result}: ...")
    arrays = _stub_parameters(function) + [f"*, out: {OUTS[function.result]} | None = None, where: _Where = True"]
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

direct_entry_points: dict[str, int]  # the functions of doubles to a double themselves, by their C entry point's symbol
# name: ragged(valid, arguments), each series function on rows whose series differ in length
ragged: dict[str, Any]
{ufuncs}
def get_num_threads() -> int: ...
def set_num_threads(threads: int) -> int: ...
def set_serial(serial: bool) -> bool: ...
def fast_call(ufunc: np.ufunc, /, *inputs: object) -> Any: ...
'''


# ---------------------------------------------------------------------------
# The C entry points' declarations: a plain header kept in the repository (a C++ compiler alone
# builds the core), rewritten by --repository; c_api.cpp checks it against the list when it
# compiles.

C_STATUSES = "enum { KS_OK = 0, KS_REFUSED = 1, KS_OUT_OF_MEMORY = 2, KS_INTERNAL_ERROR = 3, KS_NULL_POINTER = 4 };"
C_PARAMETERS = {"value": "double {0}", "integer": "int {0}", "series": "const double *{0}, size_t {0}_length"}
C_RESULTS = {"value": "double *result", "boolean": "int *result", "pair": "double *up, double *down"}


def c_declarations(functions):
    """ks/c_api_functions.h: the statuses and one declaration per function, nothing else, so that
    cffi's cdef() reads the file as it stands."""
    lines = ["/* The C entry points, one per function of the catalogue, in its order: what ks/c_api.h",
             " * declares (include that; it says what they do). No preprocessor line here, so that cffi's",
             " * cdef() can read this file as it stands. Written from ks/catalogue.def by",
             " * python/generate_fronts.py (make regenerate): do not edit. */", "", C_STATUSES, ""]
    for function in functions:
        parameters = [C_PARAMETERS[p.kind].format(p.name) for p in function.parameters]
        parameters += [C_RESULTS[function.result], "const char **refusal"]
        lines += _wrapped(f"int ks_{function.area}_{function.name}(", parameters, ");")
    return "\n".join(lines) + "\n"


def _wrapped(opening, items, closing, width=110):
    """A C call or declaration, its items continued under the first one past `width`."""
    lines, line = [], opening
    for i, item in enumerate(items):
        text = item + ("," if i < len(items) - 1 else closing)
        if line != opening and len(line) + 1 + len(text) > width:
            lines.append(line)
            line = " " * len(opening) + text
        else:
            line += ("" if line == opening else " ") + text
    return lines + [line]


def main(catalogue_path, refusals_path, output):
    refusals = read_refusals(refusals_path.read_text())
    areas, functions = read_catalogue(catalogue_path.read_text(), refusals)
    output.mkdir(parents=True, exist_ok=True)
    files = {"_ufuncs.pyi": UFUNCS_STUB.format(ufuncs="".join(f"{f.name}: np.ufunc\n" for f in functions)),
             "_catalogue.py": catalogue_module(areas, functions, refusals),
             "_numba_overloads.py": numba_module(functions, refusals)}
    for area, description in areas.items():
        chosen = [function for function in functions if function.area == area]
        files[f"{area}.py"] = module(area, description, chosen, refusals)
        files[f"{area}.pyi"] = module_stub(area, description, chosen)
    for name, text in files.items():
        (output / name).write_text(text)


# ---------------------------------------------------------------------------
# The scalar module's stubs (the stub-only package pykoristar-stubs), in the layout of
# pybind11-stubgen, from the list: the docstrings' signatures are the module's, except that an
# integer parameter is typing.SupportsIndex, which is what the module accepts (an int or an object
# with __index__, never a float), where the docstring says SupportsInt.

SCALAR_KINDS = {"value": "typing.SupportsFloat", "integer": "typing.SupportsIndex",
                "series": "collections.abc.Sequence[typing.SupportsFloat]"}
SCALAR_RESULTS = {"value": "float", "boolean": "bool", "pair": "tuple[float, float]"}


def scalar_stub(area, description, functions):
    chosen = sorted((f for f in functions if f.area == area), key=lambda f: f.name)
    imports = (["import collections.abc"] if any(p.kind == "series" for f in chosen for p in f.parameters) else []) \
        + ["import typing"]
    lines = ['"""', description, '"""', "from __future__ import annotations", *imports,
             f"__all__: list[str] = {[f.name for f in chosen]!r}"]
    for function in chosen:
        parameters = ", ".join(
            f"{p.name}: {SCALAR_KINDS[p.kind]}" + ("" if p.default is None else
                                                   f" = {'...' if math.isnan(p.default) else repr(p.default)}")
            for p in function.parameters)
        lines += [f"def {function.name}({parameters}) -> {SCALAR_RESULTS[function.result]}:",
                  '    """', f"    {function.summary}", '    """']
    return "\n".join(lines) + "\n"


def scalar_package_stub(module_doc, areas):
    return "\n".join(['"""', module_doc, '"""', "from __future__ import annotations",
                      *(f"from . import {area}" for area in areas),
                      f"__all__: list[str] = {sorted(areas)!r}"]) + "\n"


# The README's function table, between its markers, in the order of the list.
README_TABLE = re.compile(r"(<!-- the function table: make regenerate writes it -->\n).*?(<!-- end of the function table -->)",
                          re.DOTALL)
# The front pages' count of the functions ("a library of 33 closed-form ... formulas").
COUNT = re.compile(r"(library of )\d+( closed-form)")


def readme_table(functions):
    def parameter(p):
        return p.name + ("" if p.default is None else "=nan" if math.isnan(p.default) else f"={float(p.default)!r}")

    rows = [f"| `{f.area}` | `{f.name}({', '.join(map(parameter, f.parameters))})` | {f.summary} "
            f"| [manual](docs/{f.area}.md#{f.name}) |" for f in functions]
    return "\n".join(["| submodule | function | description | formula, units, guard |", "|---|---|---|---|", *rows]) + "\n"


def _rewritten(text, pattern, replacement, path):
    new, found = pattern.subn(replacement, text)
    if not found:
        raise SystemExit(f"{path}: no {pattern.pattern[:40]!r}... to rewrite")
    return new


def regenerate(root):
    """Rewrite the files kept in the repository that the list gives (make regenerate)."""
    include = root / "core" / "include" / "ks"
    refusals = read_refusals((include / "refusals.hpp").read_text())
    areas, functions = read_catalogue((include / "catalogue.def").read_text(), refusals)
    module_doc = re.search(r'm\.doc\(\) = "([^"]*)";', (root / "python" / "module.cpp").read_text()).group(1)
    files = {include / "c_api_functions.h": c_declarations(functions),
             root / "python" / "pykoristar-stubs" / "__init__.pyi": scalar_package_stub(module_doc, areas)}
    for area, description in areas.items():
        files[root / "python" / "pykoristar-stubs" / f"{area}.pyi"] = scalar_stub(area, description, functions)
    for page in (root / "README.md", root / "docs" / "index.md"):
        text = _rewritten(page.read_text(), COUNT, rf"\g<1>{len(functions)}\g<2>", page)
        if page.name == "README.md":
            text = _rewritten(text, README_TABLE, lambda m: m.group(1) + readme_table(functions) + m.group(2), page)
        files[page] = text
    return files


if __name__ == "__main__":
    if sys.argv[1] == "--repository":  # generate_fronts.py --repository ROOT: what make regenerate writes
        for path, text in regenerate(pathlib.Path(sys.argv[2])).items():
            path.write_text(text)
    else:
        main(*map(pathlib.Path, sys.argv[1:4]))
