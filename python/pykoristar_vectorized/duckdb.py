"""Every function in DuckDB: ``register(con)`` makes each one a SQL function of the connection.

    import duckdb
    from pykoristar_vectorized import duckdb as koristar_duckdb

    con = duckdb.connect()
    koristar_duckdb.register(con)
    con.sql("SELECT market_cap(shares, price) FROM 'positions.parquet'")

Each function is an Arrow UDF over the array function of the same name, with the scalar
module's bits. Float parameters are DOUBLE (INTEGER, DECIMAL and a literal NULL cast to it),
``m`` is BIGINT (outside 32 bits the core's ValueError), series are DOUBLE[] (any numeric list or
fixed-size array). ``payoff_binomial_call`` returns STRUCT(up DOUBLE, down DOUBLE) and
``check_put_call_parity`` BOOLEAN. A NULL argument gives NULL and is never computed; a refusal
fails the query with the core's message. Each name is a temporary macro over the UDF (named
``_pykoristar_<name>``), so that trailing arguments take the scalar function's defaults and
those with defaults can be passed by name: ``check_put_call_parity(C, P, S, K, r, tau, q := 0.02)``.
"""

import importlib
import math
from typing import Any

from pykoristar_vectorized import _arrow_udf, _catalogue

__all__ = ["register"]

_TYPES = {"value": "DOUBLE", "integer": "BIGINT", "series": "DOUBLE[]"}
_RESULTS = {"value": "DOUBLE", "boolean": "BOOLEAN", "pair": "STRUCT(up DOUBLE, down DOUBLE)"}


def register(con: Any, *, prefix: str = "") -> None:
    """Register every function in the DuckDB connection `con`, each under `prefix` + its name.

    Registering again (say with another prefix) replaces functions of the same names.
    """
    # The caller's DuckDB (a connection means it is installed), looked up when it is needed.
    duckdb = importlib.import_module("duckdb")
    func = importlib.import_module("duckdb.func")

    prefix = _arrow_udf.checked_prefix(prefix)
    for function in _catalogue.FUNCTIONS:
        name = f"{prefix}{function.name}"
        udf = f"_pykoristar_{name}"
        try:
            con.remove_function(udf)
        except duckdb.InvalidInputException:
            pass  # not registered yet
        con.create_function(
            udf, _arrow_udf.ArrowCall(function.name),
            [duckdb.sqltype(_TYPES[p.kind]) for p in function.parameters],
            duckdb.sqltype(_RESULTS[function.result]),
            type=func.ARROW, null_handling=func.SPECIAL,
            exception_handling=duckdb.PythonExceptionHandling.DEFAULT, side_effects=False)
        parameters = ", ".join(p.name if p.default is None else f"{p.name} := {_literal(p.default)}"
                               for p in function.parameters)
        arguments = ", ".join(p.name for p in function.parameters)
        con.execute(f'CREATE OR REPLACE TEMP MACRO "{name}"({parameters}) AS "{udf}"({arguments})')


def _literal(value: float) -> str:
    """A default as a DuckDB DOUBLE literal (NaN, the one default that is no plain number, included)."""
    return "'NaN'::DOUBLE" if math.isnan(value) else f"{value!r}::DOUBLE"
