# Calls on table columns that a type checker must accept as they are: each result is a column of
# the kind of its first column argument, with that kind's methods.
import dask.array as da
import numpy as np
import numpy.typing as npt
import polars as pl
import pyarrow as pa  # type: ignore[import-untyped, unused-ignore]

from pykoristar_vectorized import equity, options, rates

listed: list[float | None] = equity.market_cap(pl.Series([1.0, 2.0]), 2.0).to_list()
named: pl.Expr = equity.market_cap(pl.col("shares"), pl.col("price")).alias("cap")
later: pl.Series = equity.market_cap(2.0, pl.Series([1.0]))
pair: pl.Expr = options.payoff_binomial_call(pl.col("up"), pl.col("down"), 100.0)
up, down = options.payoff_binomial_call(pl.Series([1.0]), pl.Series([2.0]), 100.0)
up_list: list[float] = up.to_list()
flags: pl.Series = options.check_put_call_parity(pl.Series([1.0]), 1.0, 1.0, 1.0, 0.0, 1.0)
lazy: da.Array = rates.compound_discrete(100.0, da.ones(3), 12, 1.0)
arrays: npt.NDArray[np.float64] = equity.market_cap(np.ones(3), [1, 2, 3])
holds: npt.NDArray[np.bool_] = options.check_put_call_parity(1.0, 1.0, 1.0, 1.0, 0.0, 1.0, tol=1e-6)
pylist = equity.market_cap(pa.array([1.0]), 2.0).to_pylist()
