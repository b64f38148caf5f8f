"""Value a small book over many Monte Carlo scenarios with pykoristar_vectorized on Dask.

One year ahead, each scenario draws a short rate, a stock return and a dividend growth
rate. The book holds shares, a forward purchase of shares, call options and a stake in
a dividend payer valued with the Gordon growth model; its value at the horizon is
discounted back to today. Every formula is a pykoristar_vectorized call, evaluated chunk
by chunk with the same bits as the scalar pykoristar functions.

    python examples/scenarios.py                         # threads on this machine
    python examples/scenarios.py --cluster local         # a LocalCluster of worker processes
    python examples/scenarios.py --scheduler tcp://host:8786   # an existing Dask cluster
    python examples/scenarios.py --scenarios 100_000_000 --chunk 2_000_000

It prints a progress bar while it computes, then a summary table, and draws a histogram
of the discounted book values into a PNG file (scenarios.png unless --output says).
"""

import argparse
import contextlib
import time

import dask
import dask.array as da
import numpy as np

from pykoristar_vectorized import equity, forwards, options, rates

# The book and its market, today.
SPOT = 100.0            # share price
SHARES = 1_000.0        # shares held
FORWARD_SHARES = 500.0  # shares bought forward for delivery in a year
CALLS = 2_000.0         # one-year calls held
STRIKE = 105.0
CALL_PREMIUM = 8.0
STAKE_SHARES = 300.0    # shares of a dividend payer, valued by its next dividend
NEXT_DIVIDEND = 2.5
RATE, RATE_VOLATILITY = 0.04, 0.01
EQUITY_PREMIUM = 0.05   # the dividend payer is discounted at the short rate plus this premium
RETURN, VOLATILITY = 0.06, 0.25
GROWTH, GROWTH_VOLATILITY = 0.03, 0.012
HORIZON = 1.0


def book_values(scenarios, chunk, seed):
    """The discounted value of the book in each scenario (NaN where the Gordon model is refused)."""
    rng = da.random.default_rng(seed)
    rate = RATE + RATE_VOLATILITY * rng.standard_normal(scenarios, chunks=chunk)
    log_return = (RETURN - 0.5 * VOLATILITY**2) + VOLATILITY * rng.standard_normal(scenarios, chunks=chunk)
    growth = GROWTH + GROWTH_VOLATILITY * rng.standard_normal(scenarios, chunks=chunk)

    # The share price at the horizon: the spot grown continuously at the drawn log return.
    price = rates.compound_continuous(SPOT, log_return, HORIZON)
    shares = equity.market_cap(SHARES, price)
    # A forward bought today at today's forward price: its value at delivery.
    forward = FORWARD_SHARES * (price - forwards.forward_price_no_div(SPOT, RATE, HORIZON))
    calls = CALLS * options.profit_call(price, STRIKE, CALL_PREMIUM, rate, HORIZON)
    # The Gordon model refuses growth at or above the rate: those scenarios are masked out
    # and stay NaN, instead of refusing the whole computation.
    equity_rate = rate + EQUITY_PREMIUM
    stake = STAKE_SHARES * equity.ddm_gordon_growth(
        NEXT_DIVIDEND, equity_rate, growth, where=growth < equity_rate, out=da.full(scenarios, np.nan, chunks=chunk))
    at_horizon = shares + forward + calls + stake
    return rates.roll_back_cont(at_horizon, rate, HORIZON)


@contextlib.contextmanager
def scheduler(arguments):
    """Yield a description of where the work runs and a function that computes the scenario
    values into memory there (threads: this process; a cluster: its workers) with a progress bar."""
    if arguments.cluster == "threads" and arguments.scheduler is None:
        from dask.diagnostics import ProgressBar

        def persist(collection):
            with ProgressBar(width=40, dt=0.25):
                return collection.persist(scheduler="threads")

        yield "threads on this machine (the loops release the interpreter lock)", persist
        return

    import distributed

    with contextlib.ExitStack() as stack:
        if arguments.scheduler is not None:
            client = stack.enter_context(distributed.Client(arguments.scheduler))
            where = f"the Dask cluster at {arguments.scheduler}"
        else:
            cluster = stack.enter_context(distributed.LocalCluster(
                n_workers=arguments.workers, threads_per_worker=1, processes=True,
                host="127.0.0.1", dashboard_address=None))
            client = stack.enter_context(distributed.Client(cluster))
            where = f"a LocalCluster of {arguments.workers} worker processes on 127.0.0.1"

        def persist(collection):
            persisted = client.persist(collection)
            distributed.progress(persisted)
            print()
            distributed.wait(persisted)
            return persisted

        yield where, persist


def statistics(values, bins=4000):
    """Summary figures and a fine histogram of the values, reduced where the values live.

    The histogram spans six standard deviations either side of the mean: the Gordon
    model's tail (growth just below the rate) would otherwise stretch it to uselessness.
    """
    low, high, mean, std, masked = dask.compute(
        da.nanmin(values), da.nanmax(values), da.nanmean(values), da.nanstd(values), da.isnan(values).sum())
    start, stop = max(float(low), mean - 6 * std), min(float(high), mean + 6 * std)
    counts, edges = da.histogram(values, bins=bins, range=(start, stop))
    counts, below = dask.compute(counts, (values < start).sum())
    return {"low": float(low), "high": float(high), "mean": float(mean), "std": float(std),
            "masked": int(masked), "counts": counts, "edges": edges, "below": int(below),
            "valid": values.size - int(masked)}


def quantile(figures, fraction):
    """A quantile read off the fine histogram (to within one bin)."""
    cumulative = figures["below"] + np.cumsum(figures["counts"])
    return float(figures["edges"][np.searchsorted(cumulative, fraction * figures["valid"]) + 1])


def summary(figures, seconds, where, scenarios):
    rows = [
        ("scenarios", f"{scenarios:,}"),
        ("computed on", where),
        ("time", f"{seconds:.2f} s ({seconds / scenarios * 1e9:.1f} ns per scenario)"),
        ("Gordon model masked (g >= its rate)", f"{figures['masked']:,} ({figures['masked'] / scenarios:.3%})"),
        ("mean book value today", f"{figures['mean']:,.2f}"),
        ("standard deviation", f"{figures['std']:,.2f}"),
        ("5 % quantile", f"{quantile(figures, 0.05):,.2f}"),
        ("1 % quantile", f"{quantile(figures, 0.01):,.2f}"),
        ("smallest / largest", f"{figures['low']:,.2f} / {figures['high']:,.2f}"),
    ]
    width = max(len(label) for label, _ in rows)
    print("Book value over Monte Carlo scenarios, discounted to today")
    for label, value in rows:
        print(f"  {label:<{width}}  {value}")
    print("  The largest value lies far above the mean: the Gordon model values the stake at D1 / (r - g),\n"
          "  which grows without bound in the scenarios where the growth g comes close below the rate r.")


def histogram(figures, path, shown=0.995, bars=100):
    """Draw the values below the `shown` quantile; the long right tail would flatten the rest."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import StrMethodFormatter

    cumulative = figures["below"] + np.cumsum(figures["counts"])
    last = int(np.searchsorted(cumulative, shown * figures["valid"])) + 1
    group = max(1, last // bars)
    last -= last % group
    counts = figures["counts"][:last].reshape(-1, group).sum(axis=1)
    edges = figures["edges"][: last + 1 : group]
    figure, axes = plt.subplots(figsize=(8, 4.5), dpi=100)
    axes.stairs(counts, edges, fill=True, color="#3a6ea5")
    axes.set_title(f"Discounted book value, {figures['valid']:,} scenarios ({shown:.1%} of them shown)")
    axes.set_xlabel("book value today (currency)")
    axes.set_ylabel("scenarios")
    axes.xaxis.set_major_formatter(StrMethodFormatter("{x:,.0f}"))
    axes.yaxis.set_major_formatter(StrMethodFormatter("{x:,.0f}"))
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scenarios", type=lambda text: int(text.replace("_", "")), default=2_000_000)
    parser.add_argument("--chunk", type=lambda text: int(text.replace("_", "")), default=250_000,
                        help="scenarios per chunk (default 250,000)")
    parser.add_argument("--cluster", choices=["threads", "local"], default="threads",
                        help="threads on this machine (default) or a LocalCluster of worker processes")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of --cluster local")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="the address of an existing Dask scheduler")
    parser.add_argument("--seed", type=int, default=20261215)
    parser.add_argument("--output", default="scenarios.png", help="where to draw the histogram")
    arguments = parser.parse_args()
    if arguments.scenarios < 1 or arguments.chunk < 1:
        parser.error("--scenarios and --chunk must be positive")

    lazy = book_values(arguments.scenarios, arguments.chunk, arguments.seed)
    with scheduler(arguments) as (where, persist):
        start = time.perf_counter()
        values = persist(lazy)
        seconds = time.perf_counter() - start
        figures = statistics(values)
    summary(figures, seconds, where, arguments.scenarios)
    histogram(figures, arguments.output)
    print(f"Histogram drawn to {arguments.output}")


if __name__ == "__main__":
    main()
