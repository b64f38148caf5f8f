"""Every function in DuckDB: ``connect()`` opens a connection that runs them natively; ``register(con)``
makes each one a SQL function of a connection you opened.

    from pykoristar_vectorized import duckdb as koristar_duckdb

    con = koristar_duckdb.connect()  # the native engine: the extension shipped in this package
    con.sql("SELECT market_cap(shares, price) FROM 'positions.parquet'")

Two engines compute the same bits. The native one is the DuckDB extension of this package
(``koristar.duckdb_extension``): the core runs inside DuckDB's own threads, at the speed of a
SQL expression. DuckDB loads a library it did not sign only on a connection opened with
``allow_unsigned_extensions``, which then lets any SQL on that database ``LOAD`` any library:
``connect()`` opens such a connection. The Arrow engine needs no such setting: each function is an
Arrow UDF over the column front, which DuckDB hands its batches in Python. ``register`` uses the
native engine where the connection allows it and the Arrow engine elsewhere, and returns the
engine it used.

Value parameters are DOUBLE (any numeric type, a literal NULL or a string DuckDB can cast), an
integer parameter (``m``) takes any SQL integer type and is refused outside 32 bits, series are
DOUBLE[] (any numeric list or fixed-size array). ``payoff_binomial_call`` returns STRUCT(up
DOUBLE, down DOUBLE) and ``check_put_call_parity`` BOOLEAN. Each function with a number result
also has ``<name>_sensitivities``: STRUCT(value DOUBLE, d_<parameter> DOUBLE, ...), one field per
parameter but an integer, in order (a series parameter's a DOUBLE[]). A NULL argument gives NULL
and is never computed; a refusal fails the query with ``<function>: <the core's message>``.

For NULL in a row the core refuses, each function has its ``try_<name>`` (and
``try_<name>_sensitivities``, whose refused row is a NULL struct, as a NULL argument's): the
rows it accepts keep their bits. DuckDB's own ``TRY(<name>(...))`` works too (it also turns
DuckDB's own errors in the arguments, such as a string that is no number, into NULL). An argument
of a type the function does not take fails the query when it is bound, ``TRY`` or not: the macros
settle the types then, without DuckDB's ``error()``, which ``TRY`` refuses as volatile.

The engines' functions (``_koristar_<name>`` native, ``_pykoristar_<name>`` Arrow) live in the
database's catalogue, shared by its connections and cursors; each name you call is a temporary
macro of one connection over one of them, so that trailing arguments take the scalar function's
defaults and those with defaults can be passed by name:
``check_put_call_parity(C, P, S, K, r, tau, q := 0.02)``. Register every connection (or cursor)
you query with.
"""

import importlib
import math
import pathlib
import threading
import warnings
from typing import Any, Literal

from pykoristar_vectorized import _arrow_udf

__all__ = ["connect", "register"]

_TYPES = {"value": "DOUBLE", "integer": "DOUBLE", "series": "DOUBLE[]"}  # an integer: see _integer
_RESULTS = {"value": "DOUBLE", "boolean": "BOOLEAN", "pair": "STRUCT(up DOUBLE, down DOUBLE)"}
_FIELDS = {"value": "DOUBLE", "series": "DOUBLE[]"}
_FIXED_INTEGERS = ("TINYINT", "SMALLINT", "INTEGER", "BIGINT", "UTINYINT", "USMALLINT", "UINTEGER", "UBIGINT",
                   "HUGEINT", "UHUGEINT")
# The engines' functions, by the name each gives them; a macro of ours calls one of them.
_PREFIXES = {"native": "_koristar_", "arrow": "_pykoristar_"}
# Each engine's check of a refusal the macros compute (VARCHAR: NULL or "" for none) -> BOOLEAN
# true. The native one refuses a constant message in DuckDB's bind step, and one computed per row
# when the row runs; the Arrow one (a UDF, which has no bind step) refuses per row only: the Arrow
# engine's macros refuse a type through struct_extract, whose key DuckDB looks up when it binds.
_CHECKS = {"native": "_koristar_check_types", "arrow": "_pykoristar_check_types"}
# The extension, beside the C library; its base name is its entry point's (koristar_init_c_api).
EXTENSION = pathlib.Path(__file__).parent / "lib" / "koristar.duckdb_extension"
UNSIGNED = "allow_unsigned_extensions"

# DuckDB keeps a borrowed pointer to a UDF's Python callable in the database's catalogue, where it
# outlives the connection that registered it: the callables live as long as the process.
_CALLS: dict[str, _arrow_udf.ArrowCall] = {}
_LOCK = threading.Lock()


def connect(database: str = ":memory:", *, read_only: bool = False, config: dict[str, Any] | None = None,
            prefix: str = "") -> Any:
    """A new DuckDB connection with every function registered on the native engine.

    The connection is opened with ``allow_unsigned_extensions``, which DuckDB takes at connect time
    only, so that it loads this package's extension. That setting lets any SQL run on this
    database load any library from a file: open connections that run SQL you do not trust with
    ``duckdb.connect()`` and ``register(con)`` (the Arrow engine) instead. `config` holds DuckDB's
    other settings; it may not turn ``allow_unsigned_extensions`` off. Fails, and leaves no
    connection open, if DuckDB refuses the extension (see ``register``).
    """
    duckdb = importlib.import_module("duckdb")
    settings = dict(config or {})
    # DuckDB reads the names of its settings in any case and their values in its own spellings:
    # a value given is left to DuckDB, and what it made of it is read back.
    if not any(str(key).lower() == UNSIGNED for key in settings):
        settings[UNSIGNED] = True
    con = duckdb.connect(database, read_only=read_only, config=settings)
    try:
        (allowed,), = con.execute(f"SELECT current_setting('{UNSIGNED}')").fetchall()
        if not allowed:
            raise ValueError(f"connect: the native engine needs {UNSIGNED}; config turns it off "
                             "(use duckdb.connect() and register(con) for the Arrow engine)")
        _register(con, prefix, False, "native", "choose a prefix, or open the database with duckdb.connect(..., "
                  f"config={{'{UNSIGNED}': True}}) and pass replace=True to register()", caller="connect")
    except BaseException:
        con.close()
        raise
    return con


def register(con: Any, *, prefix: str = "", replace: bool = False,
             engine: Literal["auto", "native", "arrow"] = "auto") -> Literal["native", "arrow"]:
    """Register every function in the DuckDB connection or cursor `con`, each as `prefix` + its name;
    return the engine that computes them, ``"native"`` or ``"arrow"``.

    `engine` ``"auto"`` takes the native engine (this package's DuckDB extension) where the
    connection allows unsigned extensions, and the Arrow UDFs elsewhere, or, with a warning that
    gives DuckDB's reason, where DuckDB refuses the extension (a platform or version it does not
    take). ``"native"`` raises instead of falling back; ``"arrow"`` never loads the extension.

    Registering again, with the same or another prefix or engine, is harmless. A function or macro
    that unqualified SQL would reach by that name, as DuckDB resolves it (in any case; a temporary
    macro, a Python function, or a macro of the current schema or of any schema on the search path,
    attached databases' included) and that is not one of these is refused with an error naming it,
    unless `replace` is true. Then this connection's name is taken over by a temporary macro: a
    temporary macro of yours of that name (in any case) is replaced, and so dropped; a macro
    stored in a database stays there, reachable by its qualified name. Either every function is
    registered or, after an error, none is.
    """
    return _register(con, prefix, replace, engine, "pass replace=True to replace them, or choose a prefix")


def _register(con, prefix, replace, engine, remedy, caller="register"):
    """register(), whose error for a clash ends with `remedy`: what the caller can do about it, and
    whose errors name `caller`, the function the user called."""
    duckdb = importlib.import_module("duckdb")  # the caller's DuckDB: a connection means it is installed
    prefix = _arrow_udf.checked_prefix(prefix)
    if engine not in ("auto", "native", "arrow"):
        raise ValueError(f"{caller}: engine must be 'auto', 'native' or 'arrow', not {engine!r}")
    functions = _arrow_udf.sql_functions()
    with _LOCK:  # one registration at a time in this process: the engines' functions are shared
        names = [f"{prefix}{f.name}" for f in functions]
        existing = _existing(con, names + [_target(f, e) for f in functions for e in _PREFIXES] + list(_CHECKS.values()))
        clashes = [f"{row[1]} {row[-1]}" for f, name in zip(functions, names)
                   for row in existing.get(name.lower(), []) if not _is_our_macro(row, f)]
        foreign = [f"{row[1]} {row[-1]}" for f in functions for e in _PREFIXES
                   for row in existing.get(_target(f, e).lower(), []) if not _is_ours(row, f, e)]
        foreign += [f"{row[1]} {row[-1]}" for e, check in _CHECKS.items()
                    for row in existing.get(check.lower(), []) if not _is_our_check(row, e)]
        if foreign:  # a name of ours, taken: nothing to replace it with safely
            raise ValueError(f"{caller}: the internal name(s) of this package are taken: {', '.join(foreign)}")
        if clashes and not replace:
            raise ValueError(f"{caller}: {', '.join(clashes)} already exist(s) where this connection's SQL reaches "
                             f"them; {remedy}")
        chosen = _native_or_arrow(con, duckdb, engine, caller)
        created_udfs, created_macros = [], []
        try:
            if chosen == "arrow" and not existing.get(_CHECKS["arrow"].lower()):
                if _create_check(con, duckdb):
                    created_udfs.append(_CHECKS["arrow"])
            for function, name in zip(functions, names):
                if chosen == "arrow" and not existing.get(_target(function, "arrow").lower()):
                    if _create_udf(con, duckdb, function):
                        created_udfs.append(_target(function, "arrow"))
                # A temporary macro comes first in name resolution: it takes the name over in this
                # connection, and leaves a stored macro or a Python function of that name as it is.
                _create_macro(con, duckdb, name, function, chosen)
                if not existing.get(name.lower()):
                    created_macros.append(name)
        except BaseException:
            for name in created_macros:
                con.execute(f'DROP MACRO IF EXISTS temp.main."{name}"')
            for name in created_udfs:
                con.remove_function(name)
            raise
        return chosen


def _native_or_arrow(con, duckdb, engine, caller):
    """The engine `engine` asks for on `con`, the extension loaded for the native one."""
    if engine == "arrow":
        return "arrow"
    (allowed,), = con.execute(f"SELECT current_setting('{UNSIGNED}')").fetchall()
    if not allowed:
        if engine == "native":
            raise ValueError(f"{caller}: the native engine needs a connection opened with {UNSIGNED} (DuckDB "
                             "takes it at connect time only): open one with pykoristar_vectorized.duckdb.connect(), "
                             "or use engine='arrow'")
        return "arrow"
    try:
        # DuckDB takes no parameter for LOAD: the path is quoted as a SQL string literal.
        con.execute("LOAD '{}'".format(str(EXTENSION).replace("'", "''"))).fetchall()
        functions = _arrow_udf.sql_functions()
        found = _existing(con, [_target(f, "native") for f in functions] + [_CHECKS["native"]])
        missing = [f.name for f in functions
                   if not any(_is_ours(row, f, "native") for row in found.get(_target(f, "native").lower(), []))]
        if not any(_is_our_check(row, "native") for row in found.get(_CHECKS["native"].lower(), [])):
            missing.append(_CHECKS["native"])
        if missing:  # another build's extension, loaded in this database before
            raise duckdb.Error(f"the extension loaded in this database lacks or differs in {', '.join(missing)}")
    except duckdb.Error as refusal:
        reason = f"DuckDB {duckdb.__version__} did not load {EXTENSION.name}: {refusal}"
        if engine == "native":
            raise RuntimeError(f"{caller}: {reason}") from refusal
        warnings.warn(f"{caller}: falling back to the Arrow engine; {reason}", RuntimeWarning, stacklevel=3)
        return "arrow"
    return "native"


def _target(function, engine):
    """The name of the engine's function that the macros call, for an _arrow_udf.SqlFunction."""
    return f"{_PREFIXES[engine]}{function.name}"


def _result(function):
    """The SQL type of an _arrow_udf.SqlFunction's result."""
    row, sensitivities = function.row, function.sensitivities
    if not sensitivities:
        return _RESULTS[row.result]
    return "STRUCT(" + ", ".join(f"{name} {_FIELDS[kind]}" for name, kind in row.sensitivity_fields) + ")"


def _existing(con, names):
    """(database, type, macro definition, parameter types, return type, its qualified name) of each
    function that an unqualified name reaches as DuckDB resolves it: in any case, among temporary
    macros, Python functions, the extension's functions, and the macros of every schema on the
    search path (the current one first). Keyed by the lower-case name."""
    rows = con.execute(
        "SELECT lower(function_name), function_name, database_name, schema_name, function_type, macro_definition, "
        "parameter_types, return_type FROM duckdb_functions() WHERE lower(function_name) IN "
        "(SELECT lower(unnest(?)))", [names]).fetchall()
    reached = _search_path(con)
    found = {}
    for key, name, database, schema, kind, definition, parameter_types, return_type in rows:
        if database in ("temp", "system") or (database.lower(), schema.lower()) in reached:
            found.setdefault(key, []).append(
                (database, kind, definition, parameter_types, return_type, f"'{name}' ({database}.{schema})"))
    return found


def _search_path(con):
    """The (database, schema) pairs, in lower case, that an unqualified name is looked up in: the
    current schema and each entry of search_path (a bare name may be a schema of the current
    database or a database, whose schema main DuckDB then takes)."""
    (database, schema, path), = con.execute(
        "SELECT current_database(), current_schema(), current_setting('search_path')").fetchall()
    database = database.lower()
    reached = {(database, schema.lower())}
    for entry in (part.strip() for part in (path or "").split(",")):
        names = [name.strip().strip('"').lower() for name in entry.split(".")] if entry else []
        if len(names) == 2:
            reached.add((names[0], names[1]))
        elif len(names) == 1:
            reached |= {(database, names[0]), (names[0], "main")}
    return reached


def _is_our_macro(row, function):
    database, kind, definition, *_ = row
    return database == "temp" and kind == "macro" and \
        any(f"{_target(function, engine)}(" in (definition or "") for engine in _PREFIXES)


def _is_ours(row, function, engine):
    """Whether `row` is the engine's function for `function`."""
    database, kind, _, parameter_types, return_type, _ = row
    return kind == "scalar" and (engine == "arrow" or database == "system") \
        and list(parameter_types) == [_TYPES[p.kind] for p in function.row.parameters] \
        and return_type.replace(" ", "").replace('"', "") == _result(function).replace(" ", "")


def _is_our_check(row, engine):
    """Whether `row` is the engine's check of a refusal (VARCHAR -> BOOLEAN)."""
    database, kind, _, parameter_types, return_type, _ = row
    return kind == "scalar" and (engine == "arrow" or database == "system") \
        and list(parameter_types) == ["VARCHAR"] and return_type == "BOOLEAN"


def _check(refusals):
    """The Arrow engine's check: true for each row, and a row's refusal (a message) raised."""
    pyarrow = importlib.import_module("pyarrow")
    if refusals.null_count == len(refusals):
        return pyarrow.array([True] * len(refusals))
    for refusal in refusals.to_pylist():
        if refusal:
            raise ValueError(refusal)
    return pyarrow.array([True] * len(refusals))


def _create_check(con, duckdb):
    func = importlib.import_module("duckdb.func")
    try:
        con.create_function(_CHECKS["arrow"], _check, [duckdb.sqltype("VARCHAR")], duckdb.sqltype("BOOLEAN"),
                            type=func.ARROW, null_handling=func.SPECIAL,
                            exception_handling=duckdb.PythonExceptionHandling.DEFAULT, side_effects=False)
        return True
    except duckdb.CatalogException:  # another connection to the same database made it first
        again = _existing(con, [_CHECKS["arrow"]]).get(_CHECKS["arrow"].lower(), [])
        if not all(_is_our_check(row, "arrow") for row in again):
            raise
        return False


def _create_udf(con, duckdb, function):
    func = importlib.import_module("duckdb.func")
    name = _target(function, "arrow")
    try:
        con.create_function(
            name, _CALLS.setdefault(function.name, _arrow_udf.ArrowCall(
                function.row.name, whole_doubles=True, sensitivities=function.sensitivities,
                coerce=function.coerce)),
            [duckdb.sqltype(_TYPES[p.kind]) for p in function.row.parameters],
            duckdb.sqltype(_result(function)),
            type=func.ARROW, null_handling=func.SPECIAL,
            exception_handling=duckdb.PythonExceptionHandling.DEFAULT, side_effects=False)
        return True
    except duckdb.CatalogException:
        # Another connection to the same database made it first: it is ours if it fits.
        again = _existing(con, [name]).get(name.lower(), [])
        if not all(_is_ours(row, function, "arrow") for row in again):
            raise
        return False


# DuckDB versions whose CREATE MACRO binds the body with its parameters' types unknown, where
# struct_extract's key is no constant: there the Arrow engine's macros refuse a type with error(),
# when the row runs (TRY() then refuses them as volatile; try_<name> needs no TRY()).
_NO_BIND_CHECK: set[str] = set()


def _create_macro(con, duckdb, name, function, engine):
    if engine == "arrow" and duckdb.__version__ not in _NO_BIND_CHECK:
        try:
            con.execute(_macro(name, function, engine))
            return
        except duckdb.BinderException as refusal:
            if "must be a constant expression" not in str(refusal):
                raise
            _NO_BIND_CHECK.add(duckdb.__version__)
    con.execute(_macro(name, function, engine, bind_check=engine == "native" or duckdb.__version__ not in _NO_BIND_CHECK))


def _macro(name, function, engine, bind_check=True):
    """The macro over the engine's function: the scalar defaults, each argument converted by its
    type (_ARGUMENTS), and the types checked once, when the query is bound (without `bind_check`,
    by DuckDB's error() when the row runs)."""
    row = function.row
    parameters = ", ".join(p.name if p.default is None else f"{p.name} := {_literal(p.default)}"
                           for p in row.parameters)
    branches = [_ARGUMENTS[p.kind](function.name, p.name, _CHECKS[engine]) for p in row.parameters]
    call = f'"{_target(function, engine)}"(' + ", ".join(_converted(b) for b in branches) + ")"
    # The first parameter of a type not taken, as a constant message (NULL where every type is taken).
    refusal = "coalesce(" + ", ".join(_type_refusal(function.name, p.name, b) for p, b in zip(row.parameters, branches)) + ")"
    if engine == "native":
        checked = f'CASE WHEN "{_CHECKS[engine]}"({refusal}) THEN {call} END'
    elif not bind_check:
        checked = f"CASE WHEN {refusal} IS NULL THEN {call} ELSE error({refusal}) END"
    else:  # the key DuckDB finds when it binds the query, or the message, which it names in its error
        checked = f"struct_extract({{'koristar': {call}}}, coalesce({refusal}, 'koristar'))"
    return f'CREATE OR REPLACE TEMP MACRO "{name}"({parameters}) AS {checked}'


# Each parameter's (condition, conversion) branches, the conditions on typeof() of the parameter:
# typeof() is settled when the query is bound, without evaluating its argument, and DuckDB folds
# the CASE to the branch taken, so each argument appears once (a volatile one is drawn once per
# row) and a DOUBLE passes untouched. A type no branch takes is the refusal; the CASE gives NULL
# there, never computed, since the check refuses the query first. Every branch must bind for every
# type, hence TRY_CAST where the type is known to convert, and the way through VARCHAR for strings
# (which fail loudly if they are no number) and VARINT.
_NUMBERS = (*_FIXED_INTEGERS, "FLOAT", "DOUBLE")
_NUMBER_PATTERN = "(" + "|".join(_NUMBERS + ("VARINT", "BIGNUM", r"DECIMAL\(\d+,\d+\)", '"NULL"')) + ")"


def _converted(branches):
    _, arms = branches
    return "(CASE " + " ".join(f"WHEN {condition} THEN {value}" for condition, value in arms) + " END)"


def _type_refusal(function, parameter, branches):
    wanted, arms = branches
    taken = " OR ".join(f"({condition})" for condition, _ in arms)
    return f"(CASE WHEN NOT ({taken}) THEN '{function}: {parameter} takes {wanted}, not ' || typeof({parameter}) END)"


def _within_double(function, parameter, value, check):
    """A lambda: `value` (a VARINT) as the nearest DOUBLE, or a refusal naming the function and the
    parameter where it is beyond a double's range (DuckDB's casts give inf, or NULL, there). Through
    VARCHAR, whose cast rounds correctly; DuckDB's VARINT to DOUBLE can miss the nearest double."""
    double = f"CAST({value}::VARCHAR AS DOUBLE)"
    return (f"lambda {value}: CASE WHEN \"{check}\"(CASE WHEN isinf({double}) THEN "
            f"'{function}: {parameter} takes a number within a double''s range, not ' || "
            f"typeof({value}) || ' ' || left({value}::VARCHAR, 20) || '...' END) THEN {double} END")


def _value(function, parameter, check):
    numbers = ", ".join(f"'{t}'" for t in _NUMBERS)
    return "a number", [
        (f"typeof({parameter}) IN ({numbers}) OR regexp_full_match(typeof({parameter}), 'DECIMAL\\(\\d+,\\d+\\)')",
         f"TRY_CAST({parameter} AS DOUBLE)"),
        (f"typeof({parameter}) IN ('VARINT', 'BIGNUM')",
         f"list_transform([TRY_CAST({parameter} AS VARINT)], "
         f"{_within_double(function, parameter, 'koristar_element', check)})[1]"),
        (f"typeof({parameter}) IN ('VARCHAR', '\"NULL\"')", f"CAST({parameter}::VARCHAR AS DOUBLE)"),
    ]


def _series(function, parameter, check):
    return "a list of numbers", [
        (f"regexp_full_match(typeof({parameter}), '(VARINT|BIGNUM)\\[\\d*\\]')",
         f"list_transform(TRY_CAST({parameter} AS VARINT[]), "
         f"{_within_double(function, parameter, 'koristar_element', check)})"),
        (f"regexp_full_match(typeof({parameter}), '{_NUMBER_PATTERN}(\\[\\d*\\])?') "
         f"AND typeof({parameter}) LIKE '%]' OR typeof({parameter}) = '\"NULL\"'",
         f"TRY_CAST({parameter} AS DOUBLE[])"),
    ]


def _integer(function, parameter, check):
    """Any SQL integer as a DOUBLE, evaluated once; any other type refused with a message naming it.

    Exact within 32 bits and outside them still outside; the engine's function narrows it and
    refuses what is outside with the core's message. The fixed-width types convert as they stand;
    VARINT, which may pass a double's range, goes through VARCHAR, whose cast fails loudly where
    TRY_CAST would give NULL. (Clamping to a BIGINT here would lose NULLs: DuckDB's least() and
    greatest() skip them.)
    """
    fixed = ", ".join(f"'{t}'" for t in _FIXED_INTEGERS + ('"NULL"',))
    return "an integer", [
        (f"typeof({parameter}) IN ({fixed})", f"TRY_CAST({parameter} AS DOUBLE)"),
        (f"typeof({parameter}) IN ('VARINT', 'BIGNUM')", f"CAST({parameter}::VARCHAR AS DOUBLE)"),
    ]


_ARGUMENTS = {"value": _value, "integer": _integer, "series": _series}


def _literal(value: float) -> str:
    """A default as a DuckDB DOUBLE literal (NaN, the one default that is no plain number, included)."""
    return "'NaN'::DOUBLE" if math.isnan(value) else f"{value!r}::DOUBLE"
