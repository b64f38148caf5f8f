"""One function of the catalogue as an SQL engine's Arrow UDF: Arrow columns in, a column out.

Each engine module (duckdb, spark) makes every function of the catalogue a SQL function of the
same name, with its parameters, defaults, kinds and result read from the catalogue. The work is
the column front's: a null in any argument gives a null in that row and is never computed, NaN
stays a value, and a refusal raises the core's ValueError; the try_<name> forms are the column
front's errors="coerce", which gives a null for a row the core would refuse.
"""

import importlib
import inspect
import re
import typing

import numpy as np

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

    def __init__(self, name, whole_doubles=False, sensitivities=False, coerce=False):
        # whole_doubles: the engine passes an integer parameter as doubles that are whole numbers
        # (DuckDB's macro, which has refused every other type); any other engine's float column
        # for it is refused by the column front, never truncated. sensitivities: the value and the
        # partials as one struct (the SQL function <name>_sensitivities). coerce: a row the core
        # would refuse is NULL (the SQL function try_<name>), a NULL struct for the sensitivities.
        self.whole_doubles = whole_doubles
        self.sensitivities = sensitivities
        self.coerce = coerce
        self.name = self.__name__ = sql_name(name, sensitivities, coerce)
        self._function = _catalogue.BY_NAME[name]
        self._pyarrow = importlib.import_module("pyarrow")  # the engines hand over Arrow columns
        # The engines read the parameters from the signature (names and defaults) and Spark the
        # kind of UDF from the annotations: Arrow arrays in, an Arrow array out.
        array = self._pyarrow.Array
        parameters = self._function.signature.parameters.values()
        self.__annotations__ = {p.name: array for p in parameters} | {"return": array}
        self.__signature__ = inspect.Signature([p.replace(annotation=array) for p in parameters],
                                               return_annotation=array)

    def __reduce__(self):
        return (ArrowCall, (self._function.name, self.whole_doubles, self.sensitivities, self.coerce))

    def __call__(self, *columns, **named):
        pyarrow = self._pyarrow
        arguments = [(_whole(column, pyarrow) if self.whole_doubles else column) if kind == "integer"
                     else _numeric(column, pyarrow)
                     for column, kind in zip(self._function.bind(columns, named), self._function.kinds)]
        errors = "coerce" if self.coerce else "raise"
        try:
            if self.sensitivities:
                result = _columns.sensitivities(self._function, arguments, True, errors)
                return result.combine_chunks() if isinstance(result, pyarrow.ChunkedArray) else result
            result = _columns.call(self._function, arguments, True, errors)
        except ValueError as refusal:  # in a query, say whose refusal it is
            raise ValueError(f"{self.name}: {refusal}") from None
        if isinstance(result, tuple):  # the payoff pair: a struct, null where the row is null
            up, down = (part.combine_chunks() if isinstance(part, pyarrow.ChunkedArray) else part for part in result)
            mask = up.is_null() if up.null_count else None
            return pyarrow.StructArray.from_arrays([up, down], names=["up", "down"], mask=mask)
        return result


class SqlFunction(typing.NamedTuple):
    name: str  # the SQL name
    row: object  # the row of the list
    sensitivities: bool  # the struct of its value and partials (row.sensitivity_fields)
    coerce: bool  # the try_ form: NULL for a row the core would refuse


def sql_name(name, sensitivities=False, coerce=False):
    """The SQL name of a row's function: <name>, <name>_sensitivities, try_<name>, try_<name>_sensitivities."""
    return ("try_" if coerce else "") + name + ("_sensitivities" if sensitivities else "")


def sql_functions():
    """Every SQL function: each row's own, then the <name>_sensitivities of each row with partials,
    then the try_ form of each of these (every function has one, whether it can refuse or not)."""
    loud = [(f, False) for f in _catalogue.FUNCTIONS] + [(f, True) for f in _catalogue.FUNCTIONS if f.partials]
    return [SqlFunction(sql_name(f.name, sensitivities, coerce), f, sensitivities, coerce)
            for coerce in (False, True) for f, sensitivities in loud]


def _numeric(column, pyarrow):
    """A DECIMAL column (a SQL literal such as 2.0) as doubles, each the nearest to its decimal."""
    if not isinstance(column, (pyarrow.Array, pyarrow.ChunkedArray)):
        return column
    types = pyarrow.types
    value_type = column.type
    if value_type == pyarrow.float64():
        return column
    if types.is_decimal(value_type):
        if isinstance(column, pyarrow.ChunkedArray):
            return pyarrow.chunked_array([_doubles(chunk, pyarrow) for chunk in column.chunks], pyarrow.float64())
        return _doubles(column, pyarrow)
    if (types.is_list(value_type) or types.is_large_list(value_type)) and types.is_decimal(value_type.value_type):
        if isinstance(column, pyarrow.ChunkedArray):
            column = column.combine_chunks()
        lists = pyarrow.ListArray if types.is_list(value_type) else pyarrow.LargeListArray
        return lists.from_arrays(column.offsets, _doubles(column.values, pyarrow),
                                 mask=column.is_null() if column.null_count else None)
    if types.is_fixed_size_list(value_type) and types.is_decimal(value_type.value_type):
        return pyarrow.array([None if row is None else [None if d is None else float(d) for d in row]
                              for row in column.to_pylist()], pyarrow.list_(pyarrow.float64()))
    return column


def _whole(column, pyarrow):
    """An integer argument that DuckDB passes as whole doubles (any of its integer types, evaluated
    once) as int64, a value outside 32 bits kept outside, so that the front refuses it with the
    core's message."""
    if not isinstance(column, (pyarrow.Array, pyarrow.ChunkedArray)) or not pyarrow.types.is_floating(column.type):
        return column
    try:  # Arrow's safe cast: exact for whole numbers, nulls kept
        return importlib.import_module("pyarrow.compute").cast(column, pyarrow.int64())
    except pyarrow.ArrowInvalid:  # beyond int64, so beyond 32 bits: a value the front refuses
        pass
    if isinstance(column, pyarrow.ChunkedArray):
        column = column.combine_chunks()
    values = column.to_numpy(zero_copy_only=False)  # NaN under a null
    outside = ~((values >= -2.0**31) & (values < 2.0**31))
    whole = np.where(outside, 2.0**31, values).astype(np.int64)
    return pyarrow.array(whole, mask=column.is_null().to_numpy(zero_copy_only=False) if column.null_count else None)


def _doubles(array, pyarrow):
    """Decimals as the doubles nearest to them. Up to 15 digits the unscaled integer and 10**scale
    are exact doubles, so one IEEE division rounds correctly, as Python's float(Decimal) does;
    Arrow's own cast scales in binary and need not."""
    value_type = array.type
    if pyarrow.types.is_decimal128(value_type) and value_type.precision <= 15 and 0 <= value_type.scale <= 22:
        # Each value is 16 bytes, little-endian; below 10**15 the low 8 bytes hold it as an int64.
        words = np.frombuffer(array.buffers()[1], dtype=np.int64, count=2 * (array.offset + len(array)))
        doubles = words[2 * array.offset::2].astype(np.float64) / 10.0 ** value_type.scale
        return pyarrow.array(doubles, mask=array.is_null().to_numpy(zero_copy_only=False) if array.null_count else None)
    return pyarrow.array([None if d is None else float(d) for d in array.to_pylist()], pyarrow.float64())
