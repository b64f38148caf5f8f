"""Build the module several ways and measure each side by side: which build flags pay for themselves.

    python bench/compare_builds.py [--markdown FILE]
    python bench/compare_builds.py --smoke    # one variant, one value per call (run by the tests)

Each variant is compiled into its own directory from this checkout, with the build requirements of
the running environment, and measured with pyperf in a fresh process; the variants take turns for
each call, so that drift of the machine touches them all alike.
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
RELEASE = "release wheel: zig's clang for glibc 2.17, libc++ linked in"
VARIANTS = {
    "development build (GCC): -O3, LTO on the module, hidden visibility, stripped": [],
    RELEASE: [],
    "-O2 in place of -O3": ["CMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"],
    "no LTO": ["CMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF"],
    "LTO across core and module": ["CMAKE_INTERPROCEDURAL_OPTIMIZATION=ON"],
    "-fno-semantic-interposition": ["CMAKE_CXX_FLAGS=-fno-semantic-interposition"],
}
CALLS = {
    "market_cap": ("from pykoristar import equity; a, b = 1.5, 2.0", "equity.market_cap(a, b)"),
    "profit_call": ("from pykoristar import options; a, b, c, d, e = 120.0, 100.0, 5.0, 0.05, 1.0",
                    "options.profit_call(a, b, c, d, e)"),
    "index_price_weighted, list of 1,000": ("from pykoristar import equity; x = [1.5] * 1000",
                                            "equity.index_price_weighted(x, 2.0)"),
}


def build(target, defines, zig=False):
    """Install the module from this checkout into `target`, with these CMake defines (zig: with the
    compilers of scripts/dist); its path and the scalar module's size."""
    target = pathlib.Path(target)
    command = [sys.executable, "-m", "pip", "install", "--quiet", "--disable-pip-version-check",
               "--no-build-isolation", "--no-deps", "--target", str(target),
               f"--config-settings=build-dir={target}-build"]
    command += [f"--config-settings=cmake.define.{define}" for define in defines]
    environment = dict(os.environ)
    if zig:
        for tool, variable in (("cc", "CC"), ("c++", "CXX")):
            wrapper = target.parent / f"zig-{tool}"
            wrapper.write_text(f'#!/bin/sh\nexec "{sys.executable}" -m ziglang {tool} -target x86_64-linux-gnu.2.17 "$@"\n')
            wrapper.chmod(0o755)
            environment[variable] = str(wrapper)
    subprocess.run(command + [str(ROOT)], check=True, env=environment)
    return target, next(target.glob("pykoristar.cpython-*.so")).stat().st_size


def measure(target, setup, statement, mode):
    with tempfile.TemporaryDirectory() as scratch:
        output = pathlib.Path(scratch) / "result.json"
        subprocess.run(
            [sys.executable, "-m", "pyperf", "timeit", mode, "--quiet", "--output", str(output),
             "-s", setup, statement],
            check=True, env=dict(os.environ, PYTHONPATH=str(target)), stdout=subprocess.DEVNULL,
        )
        values = [value for run in json.loads(output.read_text())["benchmarks"][0]["runs"]
                  for value in run.get("values", [])]
    return sum(values) / len(values) * 1e9


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--markdown", help="also write the table to this file")
    parser.add_argument("--smoke", action="store_true", help="one variant, one value per call")
    args = parser.parse_args()
    variants = dict(list(VARIANTS.items())[:1]) if args.smoke else VARIANTS
    development = next(iter(variants))
    mode = "--debug-single-value" if args.smoke else "--fast"
    with tempfile.TemporaryDirectory() as work:
        built = {name: build(pathlib.Path(work) / f"variant{index}", defines, zig=name == RELEASE)
                 for index, (name, defines) in enumerate(variants.items())}
        results = {name: {} for name in variants}
        for call, (setup, statement) in CALLS.items():
            for name, (target, _) in built.items():
                results[name][call] = measure(target, setup, statement, mode)
    lines = ["| build | " + " | ".join(f"`{call}` ns" for call in CALLS) + " | module size |",
             "|---|" + "---:|" * (len(CALLS) + 1)]
    for name, (_, size) in built.items():
        cells = []
        for call in CALLS:
            value = results[name][call]
            change = value / results[development][call] - 1
            cells.append(f"{value:.0f}" if name == development else f"{value:.0f} ({change:+.0%})")
        lines.append(f"| {name} | " + " | ".join(cells) + f" | {size / 1024:.0f} KiB |")
    table = "\n".join(lines) + "\n"
    print(table)
    if args.markdown:
        pathlib.Path(args.markdown).write_text(table)


if __name__ == "__main__":
    main()
