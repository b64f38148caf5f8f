"""What a pykoristar call costs from Python, measured side by side in one pyperf run.

    python bench/bench_python.py [--markdown FILE] [pyperf options, e.g. --fast]
    python bench/bench_python.py --smoke      # each case once, smallest size (run by the tests)

Every figure is reported next to references measured in the same run: the same formula in pure
Python, the floor of a builtin C function taking as many arguments (math.hypot, CPython's fastest
calling convention), and builtin sum over the same list for the series functions.
"""

import argparse
import math
import sys
import time
from itertools import repeat

import numpy

from pykoristar import equity, options, rates

SIZES = (10, 1_000, 1_000_000)
CONTAINERS = {"list": list, "tuple": tuple, "numpy": lambda values: numpy.array(values, dtype=float)}


# The formulas as a user would write them in Python.
def py_market_cap(shares_outstanding, price):
    return shares_outstanding * price


def py_profit_call(ST, K, premium, r, tau):
    return max(ST - K, 0.0) - premium * math.exp(r * tau)


def py_compound_discrete(p0, r, m, years):
    return p0 * (1 + r / m) ** (m * years)


def py_check_put_call_parity(C, P, S, K, r, tau, D=0.0, q=math.nan, tol=1e-08):
    if math.isnan(q):
        left, right = P + S, C + D + K * math.exp(-r * tau)
    else:
        left, right = P + S * math.exp(-(q * tau)), C + K * math.exp(-r * tau)
    return abs(left - right) < tol


def timer(call_source, names):
    """A pyperf time function for `loops` runs of one call, written out so nothing else is timed.

    `names` gives the call's globals; it is called only when the case runs, since pyperf runs
    one case per worker process and building every series in every worker would be wasted.
    """
    source = (
        "def run(loops):\n"
        "    start = perf_counter()\n"
        "    for _ in repeat(None, loops):\n"
        f"        {call_source}\n"
        "    return perf_counter() - start\n"
    )
    compiled = {}

    def run(loops):
        if not compiled:
            namespace = {"perf_counter": time.perf_counter, "repeat": repeat, **names()}
            exec(source, namespace)
            compiled["run"] = namespace["run"]
        return compiled["run"](loops)

    return run


PARITY_ARGS = dict(C=9.877, P=5.0, S=100.0, K=100.0, r=0.05, tau=1.0)
PARITY_ALL = dict(PARITY_ARGS, D=0.0, q=math.nan, tol=1e-08)
# (row, pykoristar call, pure Python call, floor call, floor label); names resolve in SCALAR_NAMES.
SCALAR_ROWS = [
    ("market_cap", "equity.market_cap(a, b)", "py_market_cap(a, b)", "hypot(a, b)", "math.hypot, 2 args"),
    ("profit_call (one exp)", "options.profit_call(a, b, c, d, e)", "py_profit_call(a, b, c, d, e)",
     "hypot(a, b, c, d, e)", "math.hypot, 5 args"),
    ("compound_discrete (int m, pow)", "rates.compound_discrete(a, b, m, d)", "py_compound_discrete(a, b, m, d)",
     "hypot(a, b, c, d)", "math.hypot, 4 args"),
    ("check_put_call_parity, defaults", "options.check_put_call_parity(a, b, c, d, e, f)",
     "py_check_put_call_parity(a, b, c, d, e, f)", "hypot(a, b, c, d, e, f)", "math.hypot, 6 args"),
    ("check_put_call_parity, 9 keywords",
     "options.check_put_call_parity(C=a, P=b, S=c, K=d, r=e, tau=f, D=g, q=h, tol=i)",
     "py_check_put_call_parity(C=a, P=b, S=c, K=d, r=e, tau=f, D=g, q=h, tol=i)",
     "hypot(a, b, c, d, e, f, g, h, i)", "math.hypot, 9 args"),
]
SCALAR_NAMES = dict(
    equity=equity, options=options, rates=rates, hypot=math.hypot, py_market_cap=py_market_cap,
    py_profit_call=py_profit_call, py_compound_discrete=py_compound_discrete,
    py_check_put_call_parity=py_check_put_call_parity, m=12,
    **dict(zip("abcdefghi", PARITY_ALL.values())),
)
SERIES_ROWS = [
    ("index_price_weighted", "equity.index_price_weighted(x, 1.0)"),
    ("index_value_line_geo", "equity.index_value_line_geo(1.0, x, y)"),
    ("ddm_multi_period", "equity.ddm_multi_period(x, 100.0, 0.05)"),
]


def series_names(size, container):
    def names():
        values = [1.0 + (i % 7) * 1e-3 for i in range(size)]  # relatives near 1: no overflow at any size
        return dict(equity=equity, x=CONTAINERS[container](values), y=CONTAINERS[container]([1.0] * size))

    return names


def cases(sizes):
    """(benchmark name, time function) for every case, in table order."""
    for row, ours, python, floor, _ in SCALAR_ROWS:
        for kind, call in (("pykoristar", ours), ("python", python), ("floor", floor)):
            yield f"{row} | {kind}", timer(call, lambda: SCALAR_NAMES)
    for size in sizes:
        yield f"sum(list) | {size}", timer("sum(x)", series_names(size, "list"))
        for row, call in SERIES_ROWS:
            for container in CONTAINERS:
                yield f"{row} | {container} | {size}", timer(call, series_names(size, container))


def smoke():
    for name, run in cases(SIZES[:1]):
        assert run(1) >= 0.0, name
    print(f"benchmark cases ran once each: {sum(1 for _ in cases(SIZES[:1]))}")


def ns(benchmark, per=1):
    return benchmark.mean() * 1e9 / per


def markdown(results, import_times):
    lines = ["### Scalar calls (ns per call)", "",
             "| call | pykoristar | pure Python | ratio | floor | floor is | over the floor |",
             "|---|---:|---:|---:|---:|---|---:|"]
    for row, _, _, _, floor_label in SCALAR_ROWS:
        ours, python, floor = (ns(results[f"{row} | {k}"]) for k in ("pykoristar", "python", "floor"))
        lines.append(f"| `{row}` | {ours:.0f} | {python:.0f} | {ours / python:.2f} | {floor:.0f} | "
                     f"{floor_label} | {ours - floor:+.0f} |")
    lines += ["", "### Series functions (ns per item; builtin `sum` over the same list for reference)", "",
              "| function | container | " + " | ".join(f"{size:,} items" for size in SIZES) + " |",
              "|---|---|" + "---:|" * len(SIZES)]
    lines.append("| `sum` (builtin) | list | "
                 + " | ".join(f"{ns(results[f'sum(list) | {size}'], size):.1f}" for size in SIZES) + " |")
    for row, _ in SERIES_ROWS:
        for container in CONTAINERS:
            lines.append(f"| `{row}` | {container} | " + " | ".join(
                f"{ns(results[f'{row} | {container} | {size}'], size):.1f}" for size in SIZES) + " |")
    empty, imported = import_times
    lines += ["", "### Import", "", "| command | ms |", "|---|---:|",
              f"| `python -c pass` | {empty.mean() * 1e3:.1f} |",
              f"| `python -c 'import pykoristar'` | {imported.mean() * 1e3:.1f} |",
              f"| import pykoristar alone | {(imported.mean() - empty.mean()) * 1e3:.1f} |"]
    return "\n".join(lines) + "\n"


def main():
    if "--smoke" in sys.argv:
        return smoke()
    import pyperf

    def pass_markdown(cmd, args):
        if args.markdown:
            cmd.extend(["--markdown", args.markdown])

    runner = pyperf.Runner(add_cmdline_args=pass_markdown)
    runner.argparser.add_argument("--markdown", help="also write the tables to this file")
    results = {name: runner.bench_time_func(name, run) for name, run in cases(SIZES)}
    import_times = (
        runner.bench_command("python -c pass", [sys.executable, "-c", "pass"]),
        runner.bench_command("python -c 'import pykoristar'", [sys.executable, "-c", "import pykoristar"]),
    )
    if runner.args.worker or None in results.values():
        return
    tables = markdown(results, import_times)
    print(tables)
    if runner.args.markdown:
        with open(runner.args.markdown, "w") as out:
            out.write(tables)


if __name__ == "__main__":
    main()
