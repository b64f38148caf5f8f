"""What the array module costs per element, against NumPy, numpy-financial, Python loops and C++.

    python bench/bench_arrays.py --markdown FILE   # the array tables of BENCHMARKS.md
    python bench/bench_arrays.py --smoke           # each case once, smallest size (run by the tests)

Each table is measured side by side in one run: every case is timed in turns with its
references, and the best of several repeats is kept, since this machine is shared and noisy.
"""

import sys
import threading
import time

import numpy as np
import numpy_financial as npf

import pykoristar
from pykoristar_vectorized import equity, forwards, options, rates

SIZES = (10, 1_000, 1_000_000)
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


def cases(x):
    """(formula, pykoristar_vectorized call, [(reference name, reference call)], core benchmark name)."""
    S0, ST, r, tau, g, D1, m, R = (x[k] for k in ("S0", "ST", "r", "tau", "g", "D1", "m", "R"))
    scalar_compound = pykoristar.rates.compound_discrete
    python_loop = ("Python loop of scalar calls",
                   lambda: [scalar_compound(a, b, c, d) for a, b, c, d in
                            zip(S0.tolist(), r.tolist(), m.tolist(), tau.tolist())])
    return [
        ("`market_cap`: S0 * ST", lambda: equity.market_cap(S0, ST),
         [("NumPy `S0 * ST`", lambda: S0 * ST)], "market_cap"),
        ("`profit_simple`: ST - S0 * exp(r * tau)", lambda: equity.profit_simple(S0, ST, r, tau),
         [("NumPy `ST - S0 * np.exp(r * tau)`", lambda: ST - S0 * np.exp(r * tau))], "profit_simple"),
        ("`forward_price_no_div`: S * exp(r * tau)", lambda: forwards.forward_price_no_div(S0, r, tau),
         [("NumPy `S * np.exp(r * tau)`", lambda: S0 * np.exp(r * tau))], "forward_price_no_div"),
        ("`ddm_gordon_growth`: D1 / (r - g), guarded", lambda: equity.ddm_gordon_growth(D1, r, g),
         [("NumPy `(g >= r).any()`, then `D1 / (r - g)`", lambda: (g >= r).any() or D1 / (r - g))],
         "ddm_gordon_growth"),
        ("`nominal_to_continuous`: m * log(R / m + 1)", lambda: rates.nominal_to_continuous(R, 12.0),
         [("NumPy `12.0 * np.log(1 + R / 12.0)`", lambda: 12.0 * np.log(1 + R / 12.0))], "nominal_to_continuous"),
        ("`price_binomial_one_period`: Delta * S0 - B_hat * pow(1 + r, tau)",
         lambda: options.price_binomial_one_period(S0, 0.5, 40.0, r, tau),
         [("NumPy `0.5 * S0 - 40.0 * (1 + r) ** tau`", lambda: 0.5 * S0 - 40.0 * (1 + r) ** tau)],
         "price_binomial_one_period"),
        ("`compound_discrete`: pow(r / m + 1, m * years) * p0",
         lambda: rates.compound_discrete(S0, r, m, tau),
         [("numpy-financial `fv(r / m, m * years, 0, -p0)`", lambda: npf.fv(r / m, m * tau, 0, -S0)),
          python_loop], "compound_discrete"),
    ]


def per_element_table(core_ns, sizes=SIZES, budget=0.3, measured=None):
    """The table; `measured` (a dict), if given, receives ns per element by (core name, row name, size)."""
    lines = ["| formula | implementation | " + " | ".join(f"{n:,} elements" for n in sizes)
             + " | C++ core per call | time at 10^6 elements, relative to |",
             "|---|---|" + "---:|" * len(sizes) + "---:|---:|"]
    data = {size: cases(inputs(size)) for size in sizes}
    for index, (formula, call, references, core_name) in enumerate(data[sizes[0]]):
        rows = [("pykoristar_vectorized", lambda case, _: case[1])] + [
            (name, lambda case, position: case[2][position][1]) for name, _ in references]
        figures = {}
        for size in sizes:
            case = data[size][index]
            for position, (name, pick) in enumerate(rows):  # in turns, side by side
                figures[name, size] = best_time(pick(case, position - 1), budget) / size * 1e9
                if measured is not None:
                    measured[core_name, name, size] = figures[name, size]
        ours = figures["pykoristar_vectorized", sizes[-1]]
        core = core_ns.get(core_name)
        for name, _ in rows:
            cells = [f"{figures[name, n]:.2f}" for n in sizes]
            if name == "pykoristar_vectorized":
                against = f"the C++ core: {ours / core:.2f}×" if core else "—"
                core_cell = f"{core:.2f}" if core else "—"
            else:
                against = f"pykoristar_vectorized: {figures[name, sizes[-1]] / ours:.2f}×"
                core_cell = ""
            lines.append(f"| {formula if name == 'pykoristar_vectorized' else ''} | {name} | "
                         + " | ".join(cells) + f" | {core_cell} | {against} |")
    return "\n".join(lines)


def threads_table(size=4_000_000, budget=1.0, measured=None):
    x = inputs(size)
    halves = [{k: v[: size // 2] for k, v in x.items()}, {k: v[size // 2:] for k, v in x.items()}]

    def one_thread():
        rates.compound_discrete(x["S0"], x["r"], x["m"], x["tau"])

    def two_threads():
        threads = [threading.Thread(target=rates.compound_discrete, args=(h["S0"], h["r"], h["m"], h["tau"]))
                   for h in halves]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    one, two = best_time(one_thread, budget, 5), best_time(two_threads, budget, 5)
    if measured is not None:
        measured["threads"] = one / two
    return "\n".join([
        "| `compound_discrete` on {:,} elements | ms | speed-up |".format(size), "|---|---:|---:|",
        f"| one thread, the whole array | {one * 1e3:.1f} | 1.00× |",
        f"| two threads, one half each | {two * 1e3:.1f} | {one / two:.2f}× |",
    ])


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
                ("NumPy, one thread", lambda: numpy_way(size)),
                ("Dask, threaded scheduler (2 threads)",
                 lambda: dask.compute(dask_graph(size), scheduler="threads")[0]),
                ("Dask, LocalCluster of 2 processes", lambda: client.compute(dask_graph(size)).result()),
            ]:
                timings[way] = best_time(run, budget=0.0, repeats=3)
            for way, seconds in timings.items():
                base = timings["NumPy, one thread"]
                lines.append(f"| {size:,} | {way} | {seconds:.3f} | {seconds / size * 1e9:.2f} | {base / seconds:.2f}× |")
    lines.append(f"\nStarting the LocalCluster took {startup:.2f} s (not in the figures above); chunks of {chunk:,}.")
    return "\n".join(lines)


def reading(core_ns, measured):
    """What the figures say against the targets, at 10^6 elements."""
    n = SIZES[-1]

    def ours(core_name):
        return measured[core_name, "pykoristar_vectorized", n]

    def reference(core_name, prefix):
        return next(value for key, value in measured.items()
                    if isinstance(key, tuple) and key[0] == core_name and key[1].startswith(prefix) and key[2] == n)

    def met(ratio, target, at_most=False):
        return "met" if (ratio <= target if at_most else ratio >= target) else "**short**"

    libm = ["profit_simple", "forward_price_no_div", "nominal_to_continuous", "price_binomial_one_period",
            "compound_discrete"]
    against_core = ", ".join(f"`{name}` {ours(name) / core_ns[name]:.2f}× ({met(ours(name) / core_ns[name], 1.2, True)})"
                             for name in libm if name in core_ns)
    exp_ratios = {name: reference(name, "NumPy") / ours(name) for name in ("profit_simple", "forward_price_no_div")}
    market = ours("market_cap") / reference("market_cap", "NumPy")
    guarded = reference("ddm_gordon_growth", "NumPy") / ours("ddm_gordon_growth")
    fv = reference("compound_discrete", "numpy-financial") / ours("compound_discrete")
    loop = reference("compound_discrete", "Python loop") / ours("compound_discrete")
    lines = [
        "Against the targets, at 10^6 elements (ratios of times; the figures of another run differ by"
        " several per cent, more on this shared machine):",
        "",
        f"- Time per element against the C++ core's per call, within 1.2× for formulas with an `exp`, `log` or"
        f" `pow`: {against_core}. The core's figure is Google Benchmark's, on one fixed input; here every"
        " element is a different random input, read from and written to memory.",
        f"- `market_cap` against NumPy's `S0 * ST`, within 1.5×: {market:.2f}× ({met(market, 1.5, True)}); both"
        " are bound by memory.",
        "- Formulas with an `exp` against the NumPy expression, faster: "
        + ", ".join(f"`{name}` {ratio:.2f}× as fast ({met(ratio, 1.0)})" for name, ratio in exp_ratios.items())
        + ". NumPy's `exp` is vectorised with SIMD; the core calls the platform's scalar `exp`"
        f" ({core_ns.get('libm_exp', float('nan')):.1f} ns a call in the C++ table), which keeps the scalar"
        " module's bits, so NumPy keeps up wherever its expression needs few passes over memory.",
        f"- `ddm_gordon_growth` against the guard check plus the NumPy expression, at least 2×: {guarded:.2f}×"
        f" ({met(guarded, 2.0)}); NumPy makes three passes over memory to our one.",
        f"- `compound_discrete` against numpy-financial's `fv`, at least 1.7×: {fv:.2f}× ({met(fv, 1.7)}); against"
        f" a Python loop of scalar calls, at least 30×: {loop:.1f}× ({met(loop, 30.0)}). The platform's `pow`"
        f" ({core_ns.get('libm_pow', float('nan')):.1f} ns a call in the C++ table) is the floor of"
        " `compound_discrete` and most of its time per element; no loop can go below it without changing"
        " the bits.",
        f"- Two threads on two halves against one thread on the whole, at least 1.4×: {measured['threads']:.2f}×"
        f" ({met(measured['threads'], 1.4)}); the loops release the interpreter lock, so each thread"
        " computes on a core of its own.",
        "- Dask (last table): the threaded scheduler spreads the chunks over both cores for the price of the"
        " graph; a LocalCluster of processes adds the scheduler's round trips and moving each chunk's result"
        " between processes, so it pays off only when chunks are large.",
    ]
    return "\n".join(lines)


def markdown(core_ns):
    measured = {}
    per_element = per_element_table(core_ns, measured=measured)
    threads = threads_table(measured=measured)
    return (
        reading(core_ns, measured)
        + "\n\n### Per element, against NumPy, numpy-financial and C++ (ns per element)\n\n" + per_element
        + "\n\n### The lock is released: two threads\n\n" + threads
        + "\n\n### Scaling out with Dask: `sum(compound_discrete(p0, r, 12, 10.0))` over generated inputs\n\n"
        + dask_table() + "\n"
    )


def smoke():
    per_element_table({}, sizes=(10,), budget=0.001)
    threads_table(size=1_000, budget=0.001)
    dask_table(sizes=(10_000,), chunk=2_500)


if __name__ == "__main__":
    if "--smoke" in sys.argv:
        smoke()
    elif "--markdown" in sys.argv:
        with open(sys.argv[sys.argv.index("--markdown") + 1], "w") as output:
            output.write(markdown({}))  # without the C++ figures: bench/report.py adds them
    else:
        print(markdown({}))
