"""A European call priced by Monte Carlo inside Numba-compiled code, with pykoristar's formulas.

    pip install '.[numba]'
    python examples/monte_carlo_numba.py [PATHS]

Each path draws the price at expiry under the risk-neutral measure, takes the call's payoff and
discounts it: the forward price, the payoff and the discounting are the scalar module's
functions, called from a parallel @numba.njit loop with their exact bits.
"""

import math
import sys
import time

import numba
import numpy as np

from pykoristar import forwards, options, rates


@numba.njit(parallel=True, cache=True)
def discounted_payoffs(S0, r, sigma, tau, K, normals):
    out = np.empty(normals.shape[0])
    drift = forwards.forward_price_no_div(S0, r - 0.5 * sigma * sigma, tau)  # S0 exp((r - sigma^2/2) tau)
    for i in numba.prange(normals.shape[0]):
        ST = drift * math.exp(sigma * math.sqrt(tau) * normals[i])
        out[i] = rates.roll_back_cont(options.payoff_call(ST, K), r, tau)
    return out


def main(paths):
    S0, r, sigma, tau, K = 100.0, 0.05, 0.2, 1.0, 105.0
    normals = np.random.default_rng(2024).standard_normal(paths)
    start = time.perf_counter()
    values = discounted_payoffs(S0, r, sigma, tau, K, normals)
    seconds = time.perf_counter() - start
    price, error = values.mean(), values.std(ddof=1) / math.sqrt(paths)
    print(f"European call, S0={S0}, K={K}, r={r}, sigma={sigma}, tau={tau}: {paths:,} paths")
    print(f"  Monte Carlo price {price:.4f} ± {1.96 * error:.4f} (95 %), in {seconds:.2f} s with compilation")
    print(f"  a call at this price breaks even at expiry for ST = {K + price * math.exp(r * tau):.4f}"
          f" (profit_call there: {options.profit_call(K + price * math.exp(r * tau), K, price, r, tau):+.1e})")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000)
