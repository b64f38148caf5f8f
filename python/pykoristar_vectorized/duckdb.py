"""Every function in DuckDB: ``register(con)`` makes each one a SQL function of the connection.

    import duckdb
    from pykoristar_vectorized import duckdb as koristar_duckdb

    con = duckdb.connect()
    koristar_duckdb.register(con)
    con.sql("SELECT market_cap(shares, price) FROM 'positions.parquet'")

Each function is an Arrow UDF over the column front, with the scalar module's bits. Value
parameters are DOUBLE (any numeric type, a literal NULL or a string DuckDB can cast), an integer
parameter (``m``) takes any SQL integer type and is refused outside 32 bits, series are DOUBLE[]
(any numeric list or fixed-size array). ``payoff_binomial_call`` returns STRUCT(up DOUBLE, down
DOUBLE) and ``check_put_call_parity`` BOOLEAN. A NULL argument gives NULL and is never computed; a
refusal fails the query with ``<function>: <the core's message>``.

The UDFs (``_pykoristar_<name>``) live in the database's catalogue, shared by its connections and
cursors; each name you call is a temporary macro of one connection over its UDF, so that trailing
arguments take the scalar function's defaults and those with defaults can be passed by name:
``check_put_call_parity(C, P, S, K, r, tau, q := 0.02)``. Register every connection (or cursor)
you query with.
"""

import importlib
import math
import threading
from typing import Any

from pykoristar_vectorized import _arrow_udf, _catalogue

__all__ = ["register"]

_TYPES = {"value": "DOUBLE", "integer": "DOUBLE", "series": "DOUBLE[]"}  # an integer: see _integer
_RESULTS = {"value": "DOUBLE", "boolean": "BOOLEAN", "pair": "STRUCT(up DOUBLE, down DOUBLE)"}
_FIXED_INTEGERS = ("TINYINT", "SMALLINT", "INTEGER", "BIGINT", "UTINYINT", "USMALLINT", "UINTEGER", "UBIGINT",
                   "HUGEINT", "UHUGEINT")

# DuckDB keeps a borrowed pointer to a UDF's Python callable in the database's catalogue, where it
# outlives the connection that registered it: the callables live as long as the process.
_CALLS: dict[str, _arrow_udf.ArrowCall] = {}
_LOCK = threading.Lock()


def register(con: Any, *, prefix: str = "", replace: bool = False) -> None:
    """Register every function in the DuckDB connection or cursor `con`, each as `prefix` + its name.

    Registering again, with the same or another prefix, is harmless. A function or macro of that
    name that unqualified SQL would reach (a temporary macro, a Python function, or a macro of the
    current schema) and that is not one of these is refused with an error naming it, unless
    `replace` is true; then this connection's name is taken over by a temporary macro, and
    nothing of yours is dropped: a macro stored in the database stays there, reachable by its
    qualified name. Either every function is registered or, after an error, none is.
    """
    duckdb = importlib.import_module("duckdb")  # the caller's DuckDB: a connection means it is installed
    prefix = _arrow_udf.checked_prefix(prefix)
    functions = _catalogue.FUNCTIONS
    with _LOCK:  # one registration at a time in this process: the UDFs are shared by the connections
        existing = _existing(con, [f"{prefix}{f.name}" for f in functions] + [_udf_name(f) for f in functions])
        clashes = [f"{row[1]} {name!r}" for f in functions for name in (f"{prefix}{f.name}",)
                   for row in existing.get(name, []) if not _is_our_macro(row, f)]
        foreign = [f"{row[1]} {_udf_name(f)!r}" for f in functions for row in existing.get(_udf_name(f), [])
                   if not _is_our_udf(row, f)]
        if foreign:  # a name of ours, taken: nothing to replace it with safely
            raise ValueError(f"register: the internal name(s) of this package are taken: {', '.join(foreign)}")
        if clashes and not replace:
            raise ValueError(f"register: {', '.join(clashes)} already exist(s) in this connection; pass "
                             "replace=True to replace them, or choose a prefix")
        created_udfs, created_macros = [], []
        try:
            for function in functions:
                if not existing.get(_udf_name(function)):
                    if _create_udf(con, duckdb, function):
                        created_udfs.append(_udf_name(function))
                name = f"{prefix}{function.name}"
                # A temporary macro comes first in name resolution: it takes the name over in this
                # connection, and leaves a stored macro or a Python function of that name as it is.
                con.execute(_macro(name, function))
                if not existing.get(name):
                    created_macros.append(name)
        except BaseException:
            for name in created_macros:
                con.execute(f'DROP MACRO IF EXISTS temp.main."{name}"')
            for name in created_udfs:
                con.remove_function(name)
            raise


def _udf_name(function):
    return f"_pykoristar_{function.name}"


def _existing(con, names):
    """(database, type, macro definition, parameter types, return type) of each function so named that
    an unqualified name reaches: temporary macros, Python functions and the current schema's macros
    (a macro of another schema or database is no clash)."""
    rows = con.execute(
        "SELECT function_name, database_name, function_type, macro_definition, parameter_types, return_type "
        "FROM duckdb_functions() WHERE function_name IN (SELECT unnest(?)) AND (database_name IN ('temp', 'system') "
        "OR (database_name = current_database() AND schema_name = current_schema()))", [names]).fetchall()
    found = {}
    for name, *row in rows:
        found.setdefault(name, []).append(tuple(row))
    return found


def _is_our_macro(row, function):
    database, kind, definition, *_ = row
    return database == "temp" and kind == "macro" and f"{_udf_name(function)}(" in (definition or "")


def _is_our_udf(row, function):
    _, kind, _, parameter_types, return_type = row
    return kind == "scalar" and list(parameter_types) == [_TYPES[p.kind] for p in function.parameters] \
        and return_type.replace(" ", "") == _RESULTS[function.result].replace(" ", "").replace('"', "")


def _create_udf(con, duckdb, function):
    func = importlib.import_module("duckdb.func")
    try:
        con.create_function(
            _udf_name(function), _CALLS.setdefault(function.name, _arrow_udf.ArrowCall(function.name, whole_doubles=True)),
            [duckdb.sqltype(_TYPES[p.kind]) for p in function.parameters],
            duckdb.sqltype(_RESULTS[function.result]),
            type=func.ARROW, null_handling=func.SPECIAL,
            exception_handling=duckdb.PythonExceptionHandling.DEFAULT, side_effects=False)
        return True
    except duckdb.CatalogException:
        # Another connection to the same database made it first: it is ours if it fits.
        again = _existing(con, [_udf_name(function)]).get(_udf_name(function), [])
        if not all(_is_our_udf(row, function) for row in again):
            raise
        return False


def _macro(name, function):
    """The macro: the scalar defaults, and each argument checked by its type once (_ARGUMENTS)."""
    parameters = ", ".join(p.name if p.default is None else f"{p.name} := {_literal(p.default)}"
                           for p in function.parameters)
    arguments = ", ".join(_ARGUMENTS[p.kind](function, p.name) for p in function.parameters)
    return f'CREATE OR REPLACE TEMP MACRO "{name}"({parameters}) AS "{_udf_name(function)}"({arguments})'


# The types DuckDB converts to DOUBLE as it stands (exactly, or to the nearest double); typeof()
# spells a DECIMAL with its precision and scale, and a bare NULL '"NULL"'.
_NUMBERS = (*_FIXED_INTEGERS, "FLOAT", "DOUBLE")
_NUMBER_PATTERN = "(" + "|".join(_NUMBERS + ("VARINT", "BIGNUM", r"DECIMAL\(\d+,\d+\)", '"NULL"')) + ")"


def _refused(function, parameter, wanted):
    return f"error('{function.name}: {parameter} takes {wanted}, not ' || typeof({parameter}))"


# Each argument as the UDF's parameter type, or an error that names the function, the parameter and
# the type given (not the internal UDF, as DuckDB's binder would). typeof() is settled when the
# query is bound, without evaluating its argument, and DuckDB folds the CASE to the branch taken:
# each argument appears once (a volatile one is drawn once per row) and a DOUBLE passes untouched.
# Every branch must bind for every type, hence TRY_CAST where the type is known to convert, and
# the way through VARCHAR for strings (which fail loudly if they are no number) and VARINT.
def _value(function, parameter):
    numbers = ", ".join(f"'{t}'" for t in _NUMBERS)
    return (f"(CASE WHEN typeof({parameter}) IN ({numbers}) "
            f"OR regexp_full_match(typeof({parameter}), 'DECIMAL\\(\\d+,\\d+\\)') "
            f"THEN TRY_CAST({parameter} AS DOUBLE) "
            f"WHEN typeof({parameter}) IN ('VARCHAR', 'VARINT', 'BIGNUM', '\"NULL\"') "
            f"THEN CAST({parameter}::VARCHAR AS DOUBLE) "
            f"ELSE {_refused(function, parameter, 'a number')} END)")


def _series(function, parameter):
    return (f"(CASE WHEN regexp_full_match(typeof({parameter}), '{_NUMBER_PATTERN}(\\[\\d*\\])?') "
            f"AND typeof({parameter}) LIKE '%]' OR typeof({parameter}) = '\"NULL\"' "
            f"THEN TRY_CAST({parameter} AS DOUBLE[]) "
            f"ELSE {_refused(function, parameter, 'a list of numbers')} END)")


def _integer(function, parameter):
    """Any SQL integer as a DOUBLE, evaluated once; any other type refused with a message naming it.

    Exact within 32 bits and outside them still outside; the UDF narrows it (_arrow_udf._whole)
    and refuses what is outside with the core's message. The fixed-width types convert as they
    stand; VARINT, which may pass a double's range, goes through VARCHAR, whose cast fails loudly
    where TRY_CAST would give NULL. (Clamping to a BIGINT here would lose NULLs: DuckDB's least()
    and greatest() skip them.)
    """
    fixed = ", ".join(f"'{t}'" for t in _FIXED_INTEGERS + ('"NULL"',))
    return (f"(CASE WHEN typeof({parameter}) IN ({fixed}) THEN TRY_CAST({parameter} AS DOUBLE) "
            f"WHEN typeof({parameter}) IN ('VARINT', 'BIGNUM') THEN CAST({parameter}::VARCHAR AS DOUBLE) "
            f"ELSE {_refused(function, parameter, 'an integer')} END)")


_ARGUMENTS = {"value": _value, "integer": _integer, "series": _series}


def _literal(value: float) -> str:
    """A default as a DuckDB DOUBLE literal (NaN, the one default that is no plain number, included)."""
    return "'NaN'::DOUBLE" if math.isnan(value) else f"{value!r}::DOUBLE"
