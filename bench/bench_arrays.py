"""What the array module costs per element, against NumPy, numexpr and numpy-financial, on one thread and all.

    python bench/bench_arrays.py --markdown FILE   # the array tables of BENCHMARKS.md
    python bench/bench_arrays.py --smoke           # each case once, smallest size (run by the tests)

Each table is measured side by side in one run: every case is timed in turns with its
references, and the best of several repeats is kept, since this machine is shared and noisy.
"""

import sys
import time

import numexpr as ne
import numpy as np
import numpy_financial as npf

from pykoristar_vectorized import equity, forwards, get_num_threads, options, rates, set_num_threads

DEFAULT_THREADS = get_num_threads()

SIZES = (1_000, 100_000, 1_000_000, 10_000_000)
DASK_SIZES = (10_000_000, 100_000_000)


def best_time(function, budget=0.3, repeats=7):
    """The best time of one call, over `repeats` rounds each long enough to measure."""
    loops = 1
    while True:
        start = time.perf_counter()
        for _ in range(loops):
            function()
        elapsed = time.perf_counter() - start
        if elapsed > budget / repeats or loops >= 1 << 20:
            break
        loops *= 4
    best = elapsed / loops
    for _ in range(repeats - 1):
        start = time.perf_counter()
        for _ in range(loops):
            function()
        best = min(best, (time.perf_counter() - start) / loops)
    return best


def inputs(size, seed=1):
    rng = np.random.default_rng(seed)
    return {
        "S0": rng.uniform(50.0, 150.0, size), "ST": rng.uniform(50.0, 150.0, size),
        "r": rng.uniform(0.01, 0.08, size), "tau": rng.uniform(0.1, 5.0, size),
        "g": rng.uniform(-0.02, 0.009, size), "D1": rng.uniform(1.0, 3.0, size),
        "m": rng.choice(np.array([1, 2, 4, 12, 52, 365]), size), "R": rng.uniform(0.01, 0.08, size),
    }


def with_threads(count, call):
    """`call` with the pool at `count` threads (None: the default)."""
    def run():
        previous = set_num_threads(count or DEFAULT_THREADS)
        try:
            return call()
        finally:
            set_num_threads(previous)
    return run


def cases(x):
    """(formula, core name, our call, [(reference name, reference call)]); numexpr evaluates the
    NumPy expression on its default threads, calling the platform's exp/log/pow per element."""
    S0, ST, r, tau, g, D1, m, R = (x[k] for k in ("S0", "ST", "r", "tau", "g", "D1", "m", "R"))
    names = {**x, "mf": m.astype(np.float64)}
    return [
        ("`market_cap`: S0 * ST", "market_cap", lambda: equity.market_cap(S0, ST),
         [("NumPy `S0 * ST`", lambda: S0 * ST), ("numexpr", lambda: ne.evaluate("S0 * ST", local_dict=names))]),
        ("`profit_simple`: ST - S0 * exp(r * tau)", "profit_simple", lambda: equity.profit_simple(S0, ST, r, tau),
         [("NumPy `ST - S0 * np.exp(r * tau)`", lambda: ST - S0 * np.exp(r * tau)),
          ("numexpr", lambda: ne.evaluate("ST - S0 * exp(r * tau)", local_dict=names))]),
        ("`forward_price_no_div`: S * exp(r * tau)", "forward_price_no_div",
         lambda: forwards.forward_price_no_div(S0, r, tau),
         [("NumPy `S * np.exp(r * tau)`", lambda: S0 * np.exp(r * tau)),
          ("numexpr", lambda: ne.evaluate("S0 * exp(r * tau)", local_dict=names))]),
        ("`ownership_fraction`: shares_owned / shares_outstanding, guarded", "ownership_fraction",
         lambda: equity.ownership_fraction(ST, S0),
         [("NumPy `(S0 <= 0).any()`, then `ST / S0`", lambda: (S0 <= 0).any() or ST / S0),
          ("numexpr", lambda: ne.evaluate("S0 <= 0", local_dict=names).any() or ne.evaluate("ST / S0", local_dict=names))]),
        ("`return_simple`: Pt / Pt_prev - 1, guarded", "return_simple",
         lambda: equity.return_simple(ST, S0),
         [("NumPy `(S0 == 0).any()`, then `ST / S0 - 1`", lambda: (S0 == 0).any() or ST / S0 - 1),
          ("numexpr", lambda: ne.evaluate("S0 == 0", local_dict=names).any() or ne.evaluate("ST / S0 - 1", local_dict=names))]),
        ("`cost_of_equity`: (D1 + S1) / S0 - 1, guarded", "cost_of_equity",
         lambda: equity.cost_of_equity(D1, ST, S0),
         [("NumPy `(S0 == 0).any()`, then `(D1 + S1) / S0 - 1`", lambda: (S0 == 0).any() or (D1 + ST) / S0 - 1),
          ("numexpr", lambda: ne.evaluate("S0 == 0", local_dict=names).any() or ne.evaluate("(D1 + ST) / S0 - 1", local_dict=names))]),
        ("`ddm_gordon_growth`: D1 / (r - g), guarded", "ddm_gordon_growth",
         lambda: equity.ddm_gordon_growth(D1, r, g),
         [("NumPy `(g >= r).any()`, then `D1 / (r - g)`", lambda: (g >= r).any() or D1 / (r - g)),
          ("numexpr", lambda: ne.evaluate("g >= r", local_dict=names).any() or ne.evaluate("D1 / (r - g)", local_dict=names))]),
        ("`nominal_to_continuous`: m * log(R / m + 1)", "nominal_to_continuous",
         lambda: rates.nominal_to_continuous(R, 12.0),
         [("NumPy `12.0 * np.log(1 + R / 12.0)`", lambda: 12.0 * np.log(1 + R / 12.0)),
          ("numexpr", lambda: ne.evaluate("12.0 * log(R / 12.0 + 1)", local_dict=names))]),
        ("`price_binomial_one_period`: Delta * S0 - B_hat * pow(1 + r, tau)", "price_binomial_one_period",
         lambda: options.price_binomial_one_period(S0, 0.5, 40.0, r, tau),
         [("NumPy `0.5 * S0 - 40.0 * (1 + r) ** tau`", lambda: 0.5 * S0 - 40.0 * (1 + r) ** tau),
          ("numexpr", lambda: ne.evaluate("0.5 * S0 - 40.0 * (1 + r) ** tau", local_dict=names))]),
        ("`compound_discrete`: pow(r / m + 1, m * years) * p0", "compound_discrete",
         lambda: rates.compound_discrete(S0, r, m, tau),
         [("NumPy `(r / m + 1) ** (m * years) * p0`", lambda: (r / m + 1) ** (m * tau) * S0),
          ("numexpr", lambda: ne.evaluate("(r / mf + 1) ** (mf * tau) * S0", local_dict=names)),
          ("numpy-financial `fv(r / m, m * years, 0, -p0)`", lambda: npf.fv(r / m, m * tau, 0, -S0))]),
    ]


def per_element_table(sizes=SIZES, budget=0.3, measured=None):
    """ns per element, every implementation of a formula timed in turns at each size."""
    lines = ["| formula | implementation | " + " | ".join(f"{n:,}" for n in sizes)
             + f" | at {sizes[-2]:,}, relative to all threads |",
             "|---|---|" + "---:|" * len(sizes) + "---:|"]
    data = {size: cases(inputs(size)) for size in sizes}
    for index, (formula, core_name, _, references) in enumerate(data[sizes[0]]):
        names = [f"all threads ({DEFAULT_THREADS})", "one thread"] + [name for name, _ in references]
        figures = {}
        for size in sizes:
            _, _, ours, refs = data[size][index]
            calls = [with_threads(None, ours), with_threads(1, ours)] + [call for _, call in refs]
            for _ in range(2):  # two rounds, interleaved, keeping the best
                for name, call in zip(names, calls):
                    ns = best_time(call, budget) / size * 1e9
                    figures[name, size] = min(ns, figures.get((name, size), ns))
        for name in names:
            if measured is not None:
                measured[core_name, name] = figures[name, sizes[-2]]
            relative = figures[name, sizes[-2]] / figures[names[0], sizes[-2]]
            lines.append(f"| {formula if name == names[0] else ''} | {name} | "
                         + " | ".join(f"{figures[name, n]:.2f}" for n in sizes) + f" | {relative:.2f}× |")
    return "\n".join(lines)


def small_call_table(budget=0.3, measured=None):
    """A 10-element call: the public function, its raw ufunc, and np.add on the same arrays."""
    x = inputs(10)
    S0, ST, r, tau = x["S0"], x["ST"], x["r"], x["tau"]
    ufunc = equity.profit_simple.ufunc
    calls = [("`equity.profit_simple(S0, ST, r, tau)`", lambda: equity.profit_simple(S0, ST, r, tau)),
             ("its raw ufunc, `equity.profit_simple.ufunc(S0, ST, r, tau)`", lambda: ufunc(S0, ST, r, tau)),
             ("`np.add(S0, ST)`", lambda: np.add(S0, ST)),
             ("`equity.profit_simple(S0, ST, 0.05, 1.0)`", lambda: equity.profit_simple(S0, ST, 0.05, 1.0)),
             ("its raw ufunc, `(S0, ST, 0.05, 1.0)`", lambda: ufunc(S0, ST, 0.05, 1.0))]
    figures = {}
    for _ in range(3):
        for name, call in calls:
            ns = best_time(call, budget) * 1e9
            figures[name] = min(ns, figures.get(name, ns))
    if measured is not None:
        measured["small"] = max(figures[calls[0][0]] / figures[calls[1][0]], figures[calls[3][0]] / figures[calls[4][0]])
    lines = ["| call on 10 elements | ns per call |", "|---|---:|"]
    lines += [f"| {name} | {ns:.0f} |" for name, ns in figures.items()]
    return "\n".join(lines)


def grain_table(budget=0.3, measured=None):
    """Small calls stay on the calling thread: 1,000 elements, the pool on against off."""
    lines = ["| 1,000 elements | pool on (ns per call) | pool off | on / off |", "|---|---:|---:|---:|"]
    worst = 0.0
    for formula, core_name, ours, _ in cases(inputs(1_000)):
        on = off = float("inf")
        for _ in range(3):
            on = min(on, best_time(with_threads(None, ours), budget))
            off = min(off, best_time(with_threads(1, ours), budget))
        worst = max(worst, on / off)
        lines.append(f"| `{core_name}` | {on * 1e9:.0f} | {off * 1e9:.0f} | {on / off:.2f} |")
    if measured is not None:
        measured["grain"] = worst
    return "\n".join(lines)


def tables_table(size=1_000_000, budget=0.3, measured=None):
    """Table columns without nulls against the same call on the columns' NumPy arrays."""
    import polars as pl
    import pyarrow as pa

    x = inputs(size)
    frame = pl.DataFrame({k: x[k] for k in ("S0", "ST", "r", "tau")})
    arrays = {k: frame[k].to_numpy() for k in frame.columns}
    arrow = {k: pa.array(x[k]) for k in frame.columns}
    expression = equity.profit_simple(pl.col("S0"), pl.col("ST"), pl.col("r"), pl.col("tau"))
    calls = [
        ("NumPy arrays of the columns", lambda: equity.profit_simple(*arrays.values())),
        ("Polars Series", lambda: equity.profit_simple(*(frame[k] for k in frame.columns))),
        ("Polars expression, `frame.select(...)`", lambda: frame.select(expression)),
        ("PyArrow arrays", lambda: equity.profit_simple(*arrow.values())),
    ]
    figures = {}
    for _ in range(3):
        for name, call in calls:
            figures[name] = min(best_time(call, budget), figures.get(name, float("inf")))
    base = figures[calls[0][0]]
    if measured is not None:
        measured["series"] = figures["Polars Series"] / base
        measured["expression"] = figures["Polars expression, `frame.select(...)`"] / base
    return "\n".join([f"| `profit_simple` on {size:,} rows without nulls | ms | against NumPy |", "|---|---:|---:|"]
                     + [f"| {name} | {seconds * 1e3:.2f} | {seconds / base:.2f}× |" for name, seconds in figures.items()])


def dask_threads_table(size=20_000_000, chunk=2_000_000, measured=None):
    """Dask's threaded scheduler over a chunked array, with the pool on and off."""
    import dask
    import dask.array as da

    S0 = da.random.default_rng(1).uniform(50.0, 150.0, size, chunks=chunk).persist()
    graph = equity.profit_simple(S0, S0, 0.05, 1.0).sum()
    timings = {"pool on": float("inf"), "pool off": float("inf")}
    for _ in range(3):
        for way, count in (("pool on", None), ("pool off", 1)):
            timings[way] = min(timings[way], best_time(
                with_threads(count, lambda: dask.compute(graph, scheduler="threads")), budget=0.0, repeats=3))
    if measured is not None:
        measured["dask"] = timings["pool on"] / timings["pool off"]
    return "\n".join([f"| `profit_simple` over {size:,} elements in chunks of {chunk:,}, threaded scheduler | s |",
                      "|---|---:|"] + [f"| {way} | {seconds:.3f} |" for way, seconds in timings.items()])


def dask_table(sizes=DASK_SIZES, chunk=5_000_000):
    """The same reduction, sum(compound_discrete(...)) over generated inputs, three ways."""
    import dask
    import dask.array as da
    import distributed

    def numpy_way(size):
        p0 = np.linspace(50.0, 150.0, size)
        r = np.linspace(0.01, 0.08, size)
        return float(rates.compound_discrete(p0, r, 12, 10.0).sum())

    def dask_graph(size):
        p0 = da.linspace(50.0, 150.0, size, chunks=min(chunk, size))
        r = da.linspace(0.01, 0.08, size, chunks=min(chunk, size))
        return rates.compound_discrete(p0, r, 12, 10.0).sum()

    lines = ["| elements | way | seconds | ns per element | against NumPy |", "|---:|---|---:|---:|---:|"]
    started = time.perf_counter()
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        startup = time.perf_counter() - started
        for size in sizes:
            timings = {}
            for way, run in [
                ("one call on NumPy arrays", lambda: numpy_way(size)),
                ("Dask, threaded scheduler (2 threads)",
                 lambda: dask.compute(dask_graph(size), scheduler="threads")[0]),
                ("Dask, LocalCluster of 2 processes", lambda: client.compute(dask_graph(size)).result()),
            ]:
                timings[way] = best_time(run, budget=0.0, repeats=3)
            for way, seconds in timings.items():
                base = timings["one call on NumPy arrays"]
                lines.append(f"| {size:,} | {way} | {seconds:.3f} | {seconds / size * 1e9:.2f} | {base / seconds:.2f}× |")
    lines.append(f"\nStarting the LocalCluster took {startup:.2f} s (not in the figures above); chunks of {chunk:,}.")
    return "\n".join(lines)


TARGETS = [  # (what, measured key or (ours, reference), target, at most)
    ("`profit_simple` against NumPy's expression", ("profit_simple", "NumPy"), 0.7, True),
    ("`forward_price_no_div` against NumPy's expression", ("forward_price_no_div", "NumPy"), 0.8, True),
    ("`nominal_to_continuous` against NumPy's expression", ("nominal_to_continuous", "NumPy"), 0.8, True),
    ("`profit_simple` against numexpr on all cores", ("profit_simple", "numexpr"), 0.85, True),
    ("`ddm_gordon_growth` against the guard check then NumPy's expression", ("ddm_gordon_growth", "NumPy"), 0.5, True),
    ("`compound_discrete` against numpy-financial's `fv`", ("compound_discrete", "numpy-financial"), 0.4, True),
    ("`market_cap` against NumPy's `S0 * ST`", ("market_cap", "NumPy"), 1.2, True),
    ("all threads against one thread, `profit_simple` (speed-up)", "speed-up", 1.7, False),
    ("1,000 elements, pool on against off (worst formula)", "grain", 1.1, True),
    ("10 elements, the public function against its raw ufunc", "small", 1.3, True),
    ("Dask threaded scheduler, pool on against off", "dask", 1.1, True),
    ("Polars Series against NumPy arrays, 10^6 rows without nulls", "series", 1.2, True),
    ("Polars expression against NumPy arrays, 10^6 rows without nulls", "expression", 1.5, True),
]


def reading(measured):
    """The targets table: ratios of times at 10^6 elements with the default threads."""
    def value(key):
        if isinstance(key, str):
            return measured[key]
        core_name, prefix = key
        reference = next(v for (c, name), v in
                         ((k, v) for k, v in measured.items() if isinstance(k, tuple)) if c == core_name and name.startswith(prefix))
        return measured[core_name, f"all threads ({DEFAULT_THREADS})"] / reference

    measured["speed-up"] = measured["profit_simple", "one thread"] / measured["profit_simple", f"all threads ({DEFAULT_THREADS})"]
    return target_table([(what, target, value(key), at_most) for what, key, target, at_most in TARGETS])


def target_table(cases):
    """A Markdown table of (what, target ratio, measured ratio, whether the target is a ceiling)."""
    lines = ["| case | target | measured | |", "|---|---:|---:|---|"]
    for what, target, ratio, at_most in cases:
        met = ratio <= target if at_most else ratio >= target
        lines.append(f"| {what} | {'≤' if at_most else '≥'} {target}× | {ratio:.2f}× | {'met' if met else '**short**'} |")
    return "\n".join(lines)


def markdown():
    measured = {}
    per_element = per_element_table(measured=measured)
    small = small_call_table(measured=measured)
    grain = grain_table(measured=measured)
    dask_threads = dask_threads_table(measured=measured)
    tables = tables_table(measured=measured)
    return (
        f"Against the targets, at 10^6 elements with the default {DEFAULT_THREADS} threads (ratios of times, measured"
        " side by side in one run; another run differs by several per cent on this shared machine):\n\n"
        + reading(measured)
        + "\n\n### Per element, against NumPy, numexpr and numpy-financial (ns per element)\n\n" + per_element
        + "\n\n### Small calls: what the front costs\n\n" + small
        + "\n\n### The grain: small calls stay on the calling thread\n\n" + grain
        + "\n\n### Dask's threaded scheduler meets the pool\n\n" + dask_threads
        + "\n\n### Table columns: Polars and PyArrow against NumPy\n\n" + tables
        + "\n\n### Scaling out with Dask: `sum(compound_discrete(p0, r, 12, 10.0))` over generated inputs\n\n"
        + dask_table() + "\n"
    )


def smoke():
    per_element_table(sizes=(10, 40_000), budget=0.001)
    small_call_table(budget=0.001)
    dask_threads_table(size=40_000, chunk=10_000)
    tables_table(size=1_000, budget=0.001)
    dask_table(sizes=(10_000,), chunk=2_500)


if __name__ == "__main__":
    if "--smoke" in sys.argv:
        smoke()
    elif "--markdown" in sys.argv:
        with open(sys.argv[sys.argv.index("--markdown") + 1], "w") as output:
            output.write(markdown())
    else:
        print(markdown())
