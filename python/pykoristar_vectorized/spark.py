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
``struct<up:double,down:double>`` and ``check_put_call_parity`` a boolean. Each function with a
number result also has ``<name>_sensitivities``: a struct of ``value`` and ``d_<parameter>`` for
each parameter but an integer, in order (a series parameter's an ``array<double>``). Trailing arguments take
the scalar function's defaults, and arguments may be named (``tau => 1.0`` in SQL). A refusal
fails the query with the core's message in the raised error; ``try_<name>`` and
``try_<name>_sensitivities`` (as Spark's own ``try_divide``) give NULL for a row the core would
refuse instead.

Executors import this package themselves, with their own Python: set ``PYSPARK_PYTHON`` to the
Python that has it before the session starts (a session started from Python reads only the
environment; ``register`` checks once and says so), and install it where a cluster's executors run.
"""

import importlib
import sys
from collections.abc import Callable
from typing import Any

from pykoristar_vectorized import _arrow_udf, _catalogue, _model

__all__ = ["register", "udf"]

_RESULTS = {"value": "double", "boolean": "boolean", "pair": "struct<up:double,down:double>"}


def udf(function: str | Callable[..., Any]) -> Any:
    """The Spark Arrow UDF of one function, given by name ("market_cap", "market_cap_sensitivities"
    for its value and partials, "try_market_cap" for NULL on a refused row) or as the array function, for the kind
    of session in use (classic or Spark Connect). Calling it checks the arguments against the
    function's parameters at once, before any row runs."""
    name = function if isinstance(function, str) else getattr(function, "__name__", None)
    found = {f.name: f for f in _arrow_udf.sql_functions()}
    if name not in found:
        raise ValueError(f"no pykoristar function named {name!r}")
    return _udf_of(found[name].row, found[name].sensitivities, found[name].coerce)


_UDFS: dict[tuple[bool, str, bool, bool], Any] = {}  # one UDF object per kind of session and SQL function, made on first use


def _result_type(function: _model.Function, sensitivities: bool) -> str:
    if not sensitivities:
        return _RESULTS[function.result]
    kinds = {"value": "double", "series": "array<double>"}
    return "struct<" + ",".join(f"{name}:{kinds[kind]}" for name, kind in function.sensitivity_fields) + ">"


def _udf_of(function: _model.Function, sensitivities: bool = False, coerce: bool = False) -> Any:
    remote = importlib.import_module("pyspark.sql.utils").is_remote()  # a Connect session's UDFs are another class
    key = (remote, function.name, sensitivities, coerce)
    if key not in _UDFS:
        arrow_udf = importlib.import_module("pyspark.sql.functions").arrow_udf  # the caller's PySpark
        call = _arrow_udf.ArrowCall(function.name, sensitivities=sensitivities, coerce=coerce)  # its signature
        # Two threads may both make one: the first stored is the one every caller gets.
        return _UDFS.setdefault(key, _Checked(function, arrow_udf(call, _result_type(function, sensitivities))))
    return _UDFS[key]


class _Checked:
    """A Spark UDF whose call binds its arguments to the function's parameters first: a wrong
    count or an unknown name is a TypeError here, not a failure of every task later."""

    def __init__(self, function: _model.Function, spark_udf: Any) -> None:
        self.function, self.spark_udf = function, spark_udf
        self.__name__ = function.name
        self.__doc__ = spark_udf.__doc__

    def __call__(self, *columns: Any, **named: Any) -> Any:
        self.function.signature.bind(*columns, **named)
        return self.spark_udf(*columns, **named)

    def __getattr__(self, name: str) -> Any:  # evalType, returnType, ... of the UDF itself
        return getattr(self.spark_udf, name)


_CHECKED_SESSIONS: set[int] = set()


def register(spark: Any, *, prefix: str = "") -> None:
    """Register every function for ``spark.sql`` in the session `spark`, each under `prefix` + its name.

    The first time for a session, one small job checks that the executors' Python imports this
    package, and raises one clear error if it does not.
    """
    prefix = _arrow_udf.checked_prefix(prefix)
    if id(spark) not in _CHECKED_SESSIONS:
        _check_executors(spark)
        _CHECKED_SESSIONS.add(id(spark))
    for function in _arrow_udf.sql_functions():
        spark.udf.register(f"{prefix}{function.name}",
                           _udf_of(function.row, function.sensitivities, function.coerce).spark_udf)


def _check_executors(spark: Any) -> None:
    """One row through one of the UDFs: the executor's Python must import this package to run it."""
    lit = importlib.import_module("pyspark.sql.functions").lit
    probe = _udf_of(_catalogue.BY_NAME["market_cap"])(lit(2.0), lit(3.0))
    try:
        spark.range(1).select(probe).collect()
    except Exception as error:
        raise RuntimeError(
            f"register: Spark's executors cannot run pykoristar_vectorized with their Python ({_cause(error)}). "
            f"Start the session with the Python that has it installed: set PYSPARK_PYTHON={sys.executable} "
            "in the environment before the session starts (a session started from Python reads only the "
            "environment; spark.pyspark.python is read by spark-submit); on a cluster, install pykoristar "
            "where the executors run.") from error


_CAUSES = ("PYTHON_VERSION_MISMATCH", "No module named", "ModuleNotFoundError", "ImportError")


def _cause(error: Exception) -> str:
    """The line of Spark's long error that says why the worker failed, else its first line."""
    lines = [line.strip() for line in str(error).splitlines() if line.strip()] or [type(error).__name__]
    found = next((line for cause in _CAUSES for line in lines if cause in line), lines[0])
    return found[:300]
