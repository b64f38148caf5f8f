"""The correctly rounded exp, log and pow against the C library's: the array functions that call them.

    python bench/bench_libm.py [--markdown FILE]
    python bench/bench_libm.py --smoke    # both builds, each function once on a few elements

Every array function whose formula takes an exp, a log or a pow, over 10^6 elements of usual values
(rates 1-8 %, times 0.1-5 years, the usual compounding counts, amounts 50-150) on one thread of the
pool, in this environment's build (CORE-MATH's functions, four lanes at a time where
the processor has AVX2 and FMA) and in one built from this checkout with -DKORISTAR_LIBM=platform
(the C library's). Each build is measured in a fresh process; the two take turns, best of several.
"""

import argparse
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

from compare_builds import build

SIZE = 1_000_000

# Run in the measured build's process: ns per element of each function, best of `repeats`.
MEASURE = r"""
import json, sys, time
import numpy as np
import pykoristar_vectorized as pv
from pykoristar_vectorized import _catalogue
names, size, repeats = json.loads(sys.argv[1])
pv.set_num_threads(1)
rng = np.random.default_rng(1)
counts = np.array([1, 2, 4, 12, 52, 365])

def usual(parameter):  # by its name: rates, times, counts, a hedge ratio, amounts
    if parameter.name in ("r", "R", "q", "g"):
        return rng.uniform(0.01, 0.08, size)
    if parameter.name in ("tau", "t", "years"):
        return rng.uniform(0.1, 5.0, size)
    if parameter.name == "m":
        values = rng.choice(counts, size)
        return values if parameter.kind == "integer" else values.astype(np.float64)
    if parameter.name == "Delta":
        return rng.uniform(0.2, 0.8, size)
    return rng.uniform(50.0, 150.0, size)

result = {}
for name in names:
    function = _catalogue.BY_NAME[name]
    arguments = [usual(p) for p in function.parameters]
    call = getattr(getattr(pv, function.area), name)
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        call(*arguments)
        best = min(best, time.perf_counter() - start)
    result[name] = best / size * 1e9
print(json.dumps(result))
"""


def elementary_functions():
    """{name: which of exp, log and pow its formula takes}, for functions of no series."""
    from pykoristar_vectorized import _catalogue

    found = {}
    for function in _catalogue.FUNCTIONS:
        calls = [f for f in ("exp", "log", "pow") if re.search(rf"\b{f}\(", function.formula)]
        if calls and function.result == "value" and all(p.kind != "series" for p in function.parameters):
            found[function.name] = ", ".join(calls)
    return found


def measure(target, names, size, repeats):
    environment = dict(os.environ)
    if target is not None:
        environment["PYTHONPATH"] = str(target)
    output = subprocess.run([sys.executable, "-c", MEASURE, json.dumps([names, size, repeats])],
                            check=True, env=environment, capture_output=True, text=True).stdout
    return json.loads(output)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--markdown", help="also write the table to this file")
    parser.add_argument("--smoke", action="store_true", help="each function once on a few elements")
    args = parser.parse_args()
    functions = elementary_functions()
    names = list(functions)
    size, rounds, repeats = (16, 1, 1) if args.smoke else (SIZE, 5, 5)
    with tempfile.TemporaryDirectory() as work:
        platform, _ = build(pathlib.Path(work) / "platform-libm", ["KORISTAR_LIBM=platform"])
        builds = {"correctly rounded": None, "platform": platform}
        best = {build_name: {} for build_name in builds}
        for _ in range(rounds):  # the two builds in turns
            for build_name, target in builds.items():
                for name, ns in measure(target, names, size, repeats).items():
                    best[build_name][name] = min(ns, best[build_name].get(name, ns))
    lines = ["| function | takes | C library (ns/element) | correctly rounded | ratio |",
             "|---|---|---:|---:|---:|"]
    for name, calls in functions.items():
        ours, theirs = best["correctly rounded"][name], best["platform"][name]
        lines.append(f"| `{name}` | {calls} | {theirs:.2f} | {ours:.2f} | {ours / theirs:.2f}× |")
    table = "\n".join(lines) + "\n"
    print(table)
    if args.markdown:
        pathlib.Path(args.markdown).write_text(table)


if __name__ == "__main__":
    main()
