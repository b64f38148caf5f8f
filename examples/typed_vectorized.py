"""Typed use of pykoristar_vectorized; checked with `mypy --strict`."""

import numpy as np
from numpy.typing import NDArray

from pykoristar_vectorized import equity, options, rates


def growth_grid(principal: float, rates_: NDArray[np.float64], counts: NDArray[np.int64]) -> NDArray[np.float64]:
    """Discrete compounding over every pair of rate and compounding count."""
    return rates.compound_discrete(principal, rates_[:, None], counts[None, :], years=10.0)


def gordon_values(dividend: NDArray[np.float64], r: float, g: NDArray[np.float64]) -> NDArray[np.float64]:
    """Gordon growth values, NaN where the growth rate is not below the discount rate."""
    out = np.full(np.broadcast_shapes(dividend.shape, g.shape), np.nan)
    return equity.ddm_gordon_growth(dividend, r, g, where=g < r, out=out)


def main() -> None:
    grid = growth_grid(100.0, np.array([0.01, 0.05]), np.array([1, 12], dtype=np.int64))
    values = gordon_values(np.array([2.0, 2.0]), 0.08, np.array([0.03, 0.09]))
    up, down = options.payoff_binomial_call([120.0, 110.0], [90.0, 95.0], K=100.0)
    holds: NDArray[np.bool_] = options.check_put_call_parity(3.0, 5.0, 100.0, 100.0, 0.0, 1.0, D=2.0)
    level = equity.index_price_weighted([[10.0, 20.0], [30.0, 40.0]], D=2.0)
    print(grid, values, up, down, holds, level)


if __name__ == "__main__":
    main()
