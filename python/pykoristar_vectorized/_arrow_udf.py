"""One function of the catalogue as an SQL engine's Arrow UDF: Arrow columns in, a column out.

Each engine module (duckdb, spark) makes every function of the catalogue a SQL function of the
same name, with its parameters, defaults, kinds and result read from the catalogue. The work is
the column front's: a null in any argument gives a null in that row and is never computed, NaN
stays a value, and a refusal raises the core's ValueError.
"""

import importlib
import inspect
import re

from pykoristar_vectorized import _catalogue, _columns

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")


def checked_prefix(prefix):
    """The prefix of the SQL names, refused unless it is a plain identifier (it goes into SQL text)."""
    if not isinstance(prefix, str) or not (prefix == "" or IDENTIFIER.match(prefix)):
        raise ValueError(f"prefix must be letters, digits and underscores, not starting with a digit: {prefix!r}")
    return prefix


class ArrowCall:
    """`name`'s function on Arrow columns, as an engine's UDF calls it.

    Picklable by reference to this module and the function's name, so that a Spark executor
    imports the package itself and finds the function there.
    """

    def __init__(self, name):
        self.name = self.__name__ = name
        self._function = _catalogue.BY_NAME[name]
        self._pyarrow = importlib.import_module("pyarrow")  # the engines hand over Arrow columns
        # The engines read the parameters from the signature (names and defaults) and Spark the
        # kind of UDF from the annotations: Arrow arrays in, an Arrow array out.
        array = self._pyarrow.Array
        parameters = self._function.signature().parameters.values()
        self.__annotations__ = {p.name: array for p in parameters} | {"return": array}
        self.__signature__ = inspect.Signature([p.replace(annotation=array) for p in parameters],
                                               return_annotation=array)

    def __reduce__(self):
        return (ArrowCall, (self.name,))

    def __call__(self, *columns, **named):
        pyarrow = self._pyarrow
        arguments = [_numeric(column, pyarrow) for column in self._function.bind(columns, named)]
        result = _columns.call(self._function, arguments, True)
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
