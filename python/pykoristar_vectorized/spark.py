"""Every function in Spark: Arrow UDFs for the DataFrame API and for ``spark.sql``.

    from pykoristar_vectorized import spark as koristar_spark

    koristar_spark.register(spark)           # every function, by name, for spark.sql
    spark.sql("SELECT market_cap(shares, price) FROM positions")
    market_cap = koristar_spark.udf("market_cap")   # a column function for the DataFrame API
    frame.select(market_cap("shares", "price"))

Each is an Arrow UDF (``arrow_udf``), so a NULL stays NULL and is never computed and NaN stays a
value (a ``pandas_udf`` turns NULL into NaN on the way in and NaN into NULL on the way out). The
work is the array function's, with the scalar module's bits. Numbers of any numeric SQL type are
taken (a DECIMAL literal such as ``2.0`` becomes the nearest double), ``m`` is an integer, series
are ``array<double>`` (any numeric array), ``payoff_binomial_call`` gives
``struct<up:double,down:double>`` and ``check_put_call_parity`` a boolean. Trailing arguments take
the scalar function's defaults, and arguments may be named (``tau => 1.0`` in SQL). A refusal
fails the query with the core's message in the raised error.

Executors import this package themselves: install it where they run.
"""

import importlib
from collections.abc import Callable
from typing import Any

from pykoristar_vectorized import _arrow_udf, _catalogue

__all__ = ["register", "udf"]

_RESULTS = {"value": "double", "boolean": "boolean", "pair": "struct<up:double,down:double>"}


def udf(function: str | Callable[..., Any]) -> Any:
    """The Spark Arrow UDF of one function, given by name ("market_cap") or as the array function."""
    name = function if isinstance(function, str) else getattr(function, "__name__", None)
    if name not in _catalogue.BY_NAME:
        raise ValueError(f"no pykoristar function named {name!r}")
    return _udf_of(_catalogue.BY_NAME[name])


_UDFS: dict[str, Any] = {}  # one UDF object per function, made on first use


def _udf_of(function: _catalogue.Function) -> Any:
    if function.name not in _UDFS:
        arrow_udf = importlib.import_module("pyspark.sql.functions").arrow_udf  # the caller's PySpark
        call = _arrow_udf.ArrowCall(function.name)  # a callable with the function's signature
        _UDFS[function.name] = arrow_udf(call, _RESULTS[function.result])
    return _UDFS[function.name]


def register(spark: Any, *, prefix: str = "") -> None:
    """Register every function for ``spark.sql`` in the session `spark`, each under `prefix` + its name."""
    prefix = _arrow_udf.checked_prefix(prefix)
    for function in _catalogue.FUNCTIONS:
        spark.udf.register(f"{prefix}{function.name}", _udf_of(function))
