"""The functions inside Numba-compiled loops, against the array module and the formula inline.

Usage: bench_numba.py [--smoke | --markdown FILE]
Every figure is the best of several runs, the things compared run in turns.
"""

import os
import subprocess
import sys
import time

import numba
import numpy as np

from bench_sql import best_in_turns
from pykoristar import equity, forwards
from pykoristar_vectorized import forwards as vectorized_forwards
from pykoristar_vectorized import get_num_threads, set_num_threads

TARGETS = {"loop": 1.5, "overhead ns": 5.0}


@numba.njit
def forward_loop(S, r, tau, out):
    for i in range(S.shape[0]):
        out[i] = forwards.forward_price_no_div(S[i], r[i], tau[i])


@numba.njit
def market_cap_loop(shares, price, out):
    for i in range(shares.shape[0]):
        out[i] = equity.market_cap(shares[i], price[i])


@numba.njit
def market_cap_inline(shares, price, out):
    for i in range(shares.shape[0]):
        out[i] = shares[i] * price[i]


COMPILE = """
import time, numba, numpy as np
from pykoristar import forwards, options, rates
start = time.perf_counter()
@numba.njit
def scenario(ST, r):
    total = 0.0
    for i in range(ST.shape[0]):
        total += options.profit_call(ST[i], 100.0, 5.0, r, 1.0) + forwards.forward_price_no_div(ST[i], r, 1.0) \\
            + rates.compound_discrete(ST[i], r, 12, 1.0)
    return total
scenario(np.ones(3), 0.05)
first = time.perf_counter() - start
start = time.perf_counter()
scenario(np.ones(3), 0.05)
print(first, time.perf_counter() - start)
"""


def compile_seconds():
    """The first call of a function using three formulas, in a fresh interpreter: compile and run."""
    environment = dict(os.environ, NUMBA_DISABLE_CACHING="1")
    output = subprocess.run([sys.executable, "-c", COMPILE], capture_output=True, text=True, check=True,
                            env=environment).stdout.split()
    return float(output[0]), float(output[1])


def measure(size, repeats):
    rng = np.random.default_rng(3)
    S, r, tau = rng.uniform(10.0, 200.0, size), rng.normal(0.03, 0.02, size), rng.uniform(0.1, 10.0, size)
    out = np.empty(size)
    forward_loop(S[:2], r[:2], tau[:2], out[:2])  # compiled before anything is timed
    market_cap_loop(S[:2], r[:2], out[:2])
    market_cap_inline(S[:2], r[:2], out[:2])
    threads = set_num_threads(1)
    try:
        best = best_in_turns({
            "njit loop": lambda: forward_loop(S, r, tau, out),
            "ufunc": lambda: vectorized_forwards.forward_price_no_div(S, r, tau, out=out),
            "market_cap call": lambda: market_cap_loop(S, tau, out),
            "market_cap inline": lambda: market_cap_inline(S, tau, out),
        }, repeats)
    finally:
        set_num_threads(threads)
    return {name: seconds / size * 1e9 for name, seconds in best.items()}


def markdown(size=10_000_000, repeats=7):
    ns = measure(size, repeats)
    first, again = compile_seconds()
    loop = ns["njit loop"] / ns["ufunc"]
    overhead = ns["market_cap call"] - ns["market_cap inline"]
    return "\n".join([
        f"| case, {size:,} elements | ns per element | against | ratio | target |",
        "|---|---:|---|---:|---:|",
        f"| `@njit` loop of `forward_price_no_div` | {ns['njit loop']:.2f} | the array module's ufunc, "
        f"pool at one thread: {ns['ufunc']:.2f} | {loop:.2f}× | ≤ {TARGETS['loop']}× |",
        f"| `@njit` loop of `market_cap` | {ns['market_cap call']:.2f} | `price * shares` inline: "
        f"{ns['market_cap inline']:.2f} | {overhead:+.2f} ns per call | ≤ {TARGETS['overhead ns']} ns |",
        "",
        f"First call of a function using three formulas (`profit_call`, `forward_price_no_div`,"
        f" `compound_discrete`) in a fresh interpreter: {first:.2f} s, Numba's compilation included;"
        f" the second call: {again * 1e6:.0f} µs. Numba {numba.__version__}, {get_num_threads()} threads"
        " available to the pool.",
        ""])


def main():
    if "--smoke" in sys.argv:
        measure(1000, 1)
        print("numba benchmark ran once")
        return
    tables = markdown()
    print(tables)
    if "--markdown" in sys.argv:
        with open(sys.argv[sys.argv.index("--markdown") + 1], "w") as out:
            out.write(tables)


if __name__ == "__main__":
    main()
