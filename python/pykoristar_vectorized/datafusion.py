"""Every function in DataFusion: ``register(ctx)`` makes each one a SQL function of a SessionContext.

    import datafusion
    from pykoristar_vectorized import datafusion as koristar_datafusion

    ctx = datafusion.SessionContext()
    koristar_datafusion.register(ctx)
    ctx.sql("SELECT market_cap(shares, price) FROM positions")

Each function is a DataFusion scalar UDF over Arrow batches, computed by the column front with the
scalar module's bits; DataFusion runs it inside its own plan, batch by batch. Value parameters are
Float64 (DataFusion casts any numeric argument to it), an integer parameter (``m``) is Int64
(refused outside 32 bits), series are List(Float64) (DataFusion casts numeric lists).
``payoff_binomial_call`` returns a struct of ``up`` and ``down``, ``check_put_call_parity`` a
Boolean. A NULL argument gives NULL and is never computed; NaN stays a value; a refusal fails
the query with ``<function>: <the core's message>``. DataFusion's UDFs take every argument by
position: there are no defaults and no named arguments, so pass all of them.
"""

import importlib
from typing import Any

from pykoristar_vectorized import _arrow_udf, _catalogue

__all__ = ["register"]


def register(ctx: Any, *, prefix: str = "") -> None:
    """Register every function in the DataFusion SessionContext `ctx`, each as `prefix` + its name.

    A function of the same name that `ctx` already has is refused with an error naming it, and
    then nothing is registered.
    """
    datafusion = importlib.import_module("datafusion")  # the caller's DataFusion
    pyarrow = importlib.import_module("pyarrow")
    prefix = _arrow_udf.checked_prefix(prefix)
    types = {"value": pyarrow.float64(), "integer": pyarrow.int64(), "series": pyarrow.list_(pyarrow.float64())}
    results = {"value": pyarrow.float64(), "boolean": pyarrow.bool_(),
               "pair": pyarrow.struct([("up", pyarrow.float64()), ("down", pyarrow.float64())])}
    taken = _names_in(ctx)
    clashes = [f"{prefix}{f.name}" for f in _catalogue.FUNCTIONS if f"{prefix}{f.name}" in taken]
    if clashes:
        raise ValueError(f"register: {', '.join(map(repr, clashes))} already exist(s) in this context; "
                         "choose a prefix")
    for function in _catalogue.FUNCTIONS:
        ctx.register_udf(datafusion.udf(
            _arrow_udf.ArrowCall(function.name), [types[p.kind] for p in function.parameters],
            results[function.result], "immutable", f"{prefix}{function.name}"))


def _names_in(ctx):
    """The names of the functions `ctx` knows, built in and registered."""
    rows = ctx.sql("SELECT routine_name FROM information_schema.routines").to_pylist() \
        if _has_information_schema(ctx) else []
    return {row["routine_name"] for row in rows}


def _has_information_schema(ctx):
    try:
        ctx.sql("SELECT 1 FROM information_schema.routines LIMIT 0").collect()
        return True
    except Exception:  # information_schema is off in this context
        return False
