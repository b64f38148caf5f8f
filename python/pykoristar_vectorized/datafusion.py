"""Every function in DataFusion: ``register(ctx)`` makes each one a SQL function of a SessionContext.

    import datafusion
    from pykoristar_vectorized import datafusion as koristar_datafusion

    ctx = datafusion.SessionContext()
    koristar_datafusion.register(ctx)
    ctx.sql("SELECT market_cap(shares, price) FROM positions")

Each function is a DataFusion scalar UDF over Arrow batches, computed by the column front with the
scalar module's bits; DataFusion runs it inside its own plan, batch by batch. Value parameters are
Float64 (DataFusion casts any numeric argument to it, by its own rules: a DECIMAL of more than 15
digits may land a bit away from the nearest double; ``CAST(CAST(d AS VARCHAR) AS DOUBLE)`` gives
the nearest), an integer parameter (``m``) is Int64
(refused outside 32 bits), series are List(Float64) (DataFusion casts numeric lists).
``payoff_binomial_call`` returns a struct of ``up`` and ``down``, ``check_put_call_parity`` a
Boolean; each function with a number result also has ``<name>_sensitivities``, a struct of
``value`` and ``d_<parameter>`` for each parameter but an integer (a series' a List(Float64)). A NULL argument gives NULL and is never computed; NaN stays a value; a refusal fails
the query with ``<function>: <the core's message>``, and ``try_<name>`` (``try_<name>_sensitivities``)
gives NULL for a row the core would refuse instead. DataFusion's UDFs take every argument by
position: there are no defaults and no named arguments, so pass all of them.
"""

import importlib
import threading
import weakref
from typing import Any

from pykoristar_vectorized import _arrow_udf

__all__ = ["register"]

# The names registered in each context, to tell ours from the user's when it is registered again
# (a DataFusion UDF does not say what it calls).
_REGISTERED: "weakref.WeakKeyDictionary[Any, set[str]]" = weakref.WeakKeyDictionary()
_LOCK = threading.Lock()


def register(ctx: Any, *, prefix: str = "") -> None:
    """Register every function in the DataFusion SessionContext `ctx`, each as `prefix` + its name.

    Registering again, with the same or another prefix, is harmless. A function of the same name
    that `ctx` already has and that is not one of these is refused with an error naming it, and
    then nothing is registered. DataFusion folds unquoted names to lower case, so the prefix must
    be lower case.
    """
    datafusion = importlib.import_module("datafusion")  # the caller's DataFusion
    pyarrow = importlib.import_module("pyarrow")
    prefix = _arrow_udf.checked_prefix(prefix)
    if prefix != prefix.lower():
        raise ValueError(f"prefix must be lower case: DataFusion folds unquoted names to lower case, so "
                         f"{prefix}market_cap would be called as {prefix.lower()}market_cap; not {prefix!r}")
    types = {"value": pyarrow.float64(), "integer": pyarrow.int64(), "series": pyarrow.list_(pyarrow.float64())}
    results = {"value": pyarrow.float64(), "boolean": pyarrow.bool_(),
               "pair": pyarrow.struct([("up", pyarrow.float64()), ("down", pyarrow.float64())])}
    kinds = {"value": pyarrow.float64(), "series": pyarrow.list_(pyarrow.float64())}
    functions = _arrow_udf.sql_functions()
    names = [f"{prefix}{function.name}" for function in functions]
    with _LOCK:
        ours = _REGISTERED.setdefault(ctx, set())
        taken = set(ctx.udfs())  # every scalar function, built in or registered, however ctx is configured
        clashes = [name for name in names if name in taken and name not in ours]
        if clashes:
            raise ValueError(f"register: {', '.join(map(repr, clashes))} already exist(s) in this context; "
                             "choose a prefix")
        for (_, function, sensitivities, coerce), name in zip(functions, names):
            result = pyarrow.struct([(field, kinds[kind]) for field, kind in function.sensitivity_fields]) \
                if sensitivities else results[function.result]
            ctx.register_udf(datafusion.udf(
                _arrow_udf.ArrowCall(function.name, sensitivities=sensitivities, coerce=coerce),
                [types[p.kind] for p in function.parameters], result, "immutable", name))
            ours.add(name)
