"""The cost of the sensitivities: value and every partial against the value alone.

    python bench/bench_sensitivities.py [--markdown FILE]
    python bench/bench_sensitivities.py --smoke    # every function once on a few elements

Every function with partials over 10^6 elements of usual values (rates 1-8 %, times 0.1-5 years,
the usual compounding counts, amounts 50-150; a series function on 125,000 rows of 8) on one
thread of the pool: the array function and sensitivities() of it, each into fresh arrays and into
arrays given with out=, in turns, best of several. Then a series function's partials as a list
column: ddm_multi_period on a Polars frame of 10^6 rows of 1-30 flows, beside its value.
"""

import argparse
import sys
import time

import numpy as np

import pykoristar_vectorized as pv
from pykoristar_vectorized import _catalogue

SIZE = 1_000_000
SERIES_LENGTH = 8
COUNTS = np.array([1, 2, 4, 12, 52, 365])


def usual(parameter, rows, rng):
    """Arguments of a parameter, by its name: rates, times, counts, a hedge ratio, amounts."""
    shape = (rows, SERIES_LENGTH) if parameter.kind == "series" else (rows,)
    if parameter.name in ("r", "R", "q"):
        return rng.uniform(0.01, 0.08, shape)
    if parameter.name == "g":
        return rng.uniform(-0.02, 0.005, shape)
    if parameter.name in ("tau", "t", "years"):
        return rng.uniform(0.1, 5.0, shape)
    if parameter.name == "m":
        values = rng.choice(COUNTS, shape)
        return values if parameter.kind == "integer" else values.astype(np.float64)
    if parameter.name == "Delta":
        return rng.uniform(0.2, 0.8, shape)
    return rng.uniform(50.0, 150.0, shape)


def rows_of(function, size):
    return size // SERIES_LENGTH if function.generalised else size


def best_time(call, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def measure(size, repeats):
    """{name: ns per element of (the value, value and partials) into fresh arrays, then of the same
    two into arrays given with out=}, the four measured in turns."""
    pv.set_num_threads(1)
    rng = np.random.default_rng(1)
    result = {}
    for function in (f for f in _catalogue.FUNCTIONS if f.partials):
        rows = rows_of(function, size)
        arguments = [usual(p, rows, rng) for p in function.parameters]
        array_function = getattr(getattr(pv, function.area), function.name)
        out = np.empty(rows)
        outs = tuple(np.empty(rows) if p is None or p.kind != "series" else np.empty((rows, SERIES_LENGTH))
                     for p in (None, *function.partials))
        calls = (lambda: array_function(*arguments),
                 lambda: pv.sensitivities(array_function, *arguments),
                 lambda: array_function(*arguments, out=out),
                 lambda: pv.sensitivities(array_function, *arguments, out=outs))
        best = [float("inf")] * len(calls)
        for _ in range(repeats):  # in turns: a slow moment of the machine falls on each
            best = [min(b, best_time(call, 1)) for b, call in zip(best, calls)]
        result[function.name] = tuple(b / size * 1e9 for b in best)
    return result


LIST_ROWS = 1_000_000
LIST_LENGTHS = (1, 30)


def measure_list_column(rows, repeats):
    """(s of the value, s of value and partials) of ddm_multi_period on a Polars frame of `rows`
    rows whose dividends are lists of 1 to 30 flows, in turns; None without Polars and PyArrow."""
    try:
        import polars
        import pyarrow
    except ImportError:
        return None
    pv.set_num_threads(1)
    rng = np.random.default_rng(2)
    lengths = rng.integers(LIST_LENGTHS[0], LIST_LENGTHS[1] + 1, rows)
    offsets = np.concatenate([[0], np.cumsum(lengths)])
    dividends = polars.from_arrow(pyarrow.LargeListArray.from_arrays(offsets, rng.uniform(0.5, 3.0, offsets[-1])))
    columns = (dividends, polars.Series(rng.uniform(50.0, 150.0, rows)), polars.Series(rng.uniform(0.01, 0.08, rows)))
    calls = (lambda: pv.equity.ddm_multi_period(*columns),
             lambda: pv.sensitivities(pv.equity.ddm_multi_period, *columns))
    best = [float("inf")] * len(calls)
    for _ in range(repeats):
        best = [min(b, best_time(call, 1)) for b, call in zip(best, calls)]
    return tuple(best)


def list_column_line(timings):
    if timings is None:
        return "(the Polars list column: Polars or PyArrow is not installed)"
    value, both = timings
    return (f"`ddm_multi_period` on a Polars list column, 10^6 rows of {LIST_LENGTHS[0]}-{LIST_LENGTHS[1]} flows, "
            f"one thread, best of 5 in turns: value {value:.3f} s, value and partials {both:.3f} s "
            f"({both / value:.2f}×)")


def table(result):
    lines = ["| function | value | value and partials | ratio | value, out= | both, out= | ratio, out= |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for name, (value, both, value_out, both_out) in result.items():
        lines.append(f"| `{name}` | {value:.2f} | {both:.2f} | {both / value:.2f}× "
                     f"| {value_out:.2f} | {both_out:.2f} | {both_out / value_out:.2f}× |")
    return "\n".join(lines)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--markdown", help="write the table to this file")
    parser.add_argument("--smoke", action="store_true", help="every function once on a few elements")
    arguments = parser.parse_args(argv)
    if arguments.smoke:
        measure(64, 1)
        measure_list_column(64, 1)
        print("bench_sensitivities: every function ran")
        return 0
    text = ("ns per element, one thread, 10^6 elements of usual values (a series function: 125,000 rows "
            "of 8), best of 7 in turns\n\n" + table(measure(SIZE, 7))
            + "\n\n" + list_column_line(measure_list_column(LIST_ROWS, 5)))
    print(text)
    if arguments.markdown:
        with open(arguments.markdown, "w") as out:
            out.write(text + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
