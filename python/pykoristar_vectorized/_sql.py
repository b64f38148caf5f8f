"""The registration table as SQL engines see it, and the Arrow call they all make.

Each engine module (duckdb, spark) turns every row of the extension's table into a SQL function
of the same name: the parameters, their defaults and kinds, and the result come from here. The
work is the array function's, on Arrow columns: a null in any argument gives a null in that row
and is never computed, NaN stays a value, and a refusal raises the core's ValueError.
"""

import dataclasses
import importlib
import inspect
import re

from pykoristar_vectorized import _tables, _ufuncs

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")


@dataclasses.dataclass(frozen=True)
class Parameter:
    name: str
    kind: str  # "float", "int" (m) or "series"
    default: float | None


@dataclasses.dataclass(frozen=True)
class Function:
    area: str
    name: str
    parameters: tuple[Parameter, ...]
    result: str  # "d" (a double), "?" (a boolean) or "dd" (the up and down pair)


def _functions():
    rows = []
    for area, name, parameters, *_, ufunc in _ufuncs.functions:
        texts = parameters.split(", ")  # "J=0.0": a name and its default
        table = _tables.Function(name, [text.split("=")[0] for text in texts], ufunc)
        rows.append(Function(area, name, tuple(
            Parameter(parameter, kind, float(text.split("=")[1]) if "=" in text else None)
            for parameter, kind, text in zip(table.parameters, table.kinds, texts)), table.result))
    return tuple(rows)


FUNCTIONS = _functions()
BY_NAME = {function.name: function for function in FUNCTIONS}


def checked_prefix(prefix):
    """The prefix of the SQL names, refused unless it is a plain identifier (it goes into SQL text)."""
    if not isinstance(prefix, str) or not (prefix == "" or IDENTIFIER.match(prefix)):
        raise ValueError(f"prefix must be letters, digits and underscores, not starting with a digit: {prefix!r}")
    return prefix


class ArrowCall:
    """One function on Arrow columns, as an engine's UDF calls it: columns in, a column out.

    Picklable by reference to this module and the function's name, so that a Spark executor
    imports the package itself and finds the function there.
    """

    def __init__(self, area, name):
        self.area = area
        self.name = self.__name__ = name
        self._function = self._pyarrow = None  # looked up on the first call, where the call runs
        function = BY_NAME[name]
        # The engines read the parameters from the signature (names and defaults) and Spark the
        # kind of UDF from the annotations: Arrow arrays in, an Arrow array out.
        array = importlib.import_module("pyarrow").Array
        self.__annotations__ = {p.name: array for p in function.parameters} | {"return": array}
        self.__signature__ = inspect.Signature([
            inspect.Parameter(p.name, inspect.Parameter.POSITIONAL_OR_KEYWORD, annotation=array,
                              default=inspect.Parameter.empty if p.default is None else p.default)
            for p in function.parameters], return_annotation=array)

    def __reduce__(self):
        return (ArrowCall, (self.area, self.name))

    def __call__(self, *columns, **named):
        if self._function is None:
            self._pyarrow = importlib.import_module("pyarrow")
            self._function = getattr(importlib.import_module(f"pykoristar_vectorized.{self.area}"), self.name)
        pyarrow = self._pyarrow
        columns = [_numeric(column, pyarrow) for column in columns]
        named = {key: _numeric(column, pyarrow) for key, column in named.items()}
        result = self._function(*columns, **named)
        if isinstance(result, tuple):  # the payoff pair: a struct, null where the row is null
            up, down = (part.combine_chunks() if isinstance(part, pyarrow.ChunkedArray) else part for part in result)
            mask = up.is_null() if up.null_count else None
            return pyarrow.StructArray.from_arrays([up, down], names=["up", "down"], mask=mask)
        return result


def _numeric(column, pyarrow):
    """A DECIMAL column (a SQL literal such as 2.0) as doubles, each the nearest to its decimal."""
    if not isinstance(column, (pyarrow.Array, pyarrow.ChunkedArray)):
        return column
    value_type = column.type
    if value_type == pyarrow.float64():
        return column
    while pyarrow.types.is_list(value_type) or pyarrow.types.is_large_list(value_type) \
            or pyarrow.types.is_fixed_size_list(value_type):
        value_type = value_type.value_type
    if not pyarrow.types.is_decimal(value_type):
        return column
    # Python's float() of a Decimal rounds correctly; Arrow's cast scales in binary and need not.
    target = pyarrow.float64()
    if value_type is not column.type:
        target = pyarrow.list_(target)
        return pyarrow.array([None if row is None else [None if d is None else float(d) for d in row]
                              for row in column.to_pylist()], target)
    return pyarrow.array([None if d is None else float(d) for d in column.to_pylist()], target)

