"""Run every benchmark and write BENCHMARKS.md: `make bench`.

Runs the C++ benchmark of the core, the Python benchmark of the calls and the comparison of
build variants, each measured side by side within its own run, and writes the tables together
with the machine they ran on and a short reading of where the time goes.
"""

import datetime
import json
import os
import pathlib
import platform
import re
import subprocess
import sys
import tempfile

import pybind11

import bench_arrays
import bench_numba
import bench_sql

ROOT = pathlib.Path(__file__).resolve().parents[1]
CORE_BENCH = ROOT / "build" / "bench" / "bench" / "core" / "koristar_bench"


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, cwd=ROOT, **kwargs).stdout


def machine():
    cpu = re.search(r"Model name:\s*(.+)", run("lscpu")).group(1).strip()
    memory = int(re.search(r"MemTotal:\s*(\d+)", pathlib.Path("/proc/meminfo").read_text()).group(1))
    system = re.search(r'PRETTY_NAME="(.+)"', pathlib.Path("/etc/os-release").read_text()).group(1)
    compiler = run("c++", "--version").splitlines()[0]
    return [
        # os.cpu_count, not nproc, which obeys OMP_NUM_THREADS: Dask's nanny sets that to 1 in this process.
        f"- CPU: {cpu}, {os.cpu_count()} cores, {memory / 2**20:.0f} GiB of memory (a shared virtual machine)",
        f"- System: {system}, {platform.machine()}",
        f"- Python {platform.python_version()}, pybind11 {pybind11.__version__}, {compiler}",
        f"- Measured on {datetime.date.today().isoformat()}",
    ]


def core_benchmark():
    output = json.loads(run(str(CORE_BENCH), "--benchmark_format=json", "--benchmark_min_time=0.2"))
    rows = {}
    for entry in output["benchmarks"]:
        rows[entry["name"]] = entry
    return rows


def core_tables(rows):
    scalar = ["| function | ns per call |", "|---|---:|"]
    series = ["| function | 10 items | 1,000 items | 1,000,000 items |", "|---|---:|---:|---:|"]
    by_function = {}
    for name, entry in rows.items():
        if name.startswith("series/"):
            _, function, size = name.split("/")
            by_function.setdefault(function, {})[int(size)] = entry["per_item"] * 1e9
        else:
            scalar.append(f"| `{name}` | {entry['real_time']:.2f} |")
    for function, sizes in by_function.items():
        series.append(f"| `{function}` | " + " | ".join(f"{sizes[n]:.2f}" for n in (10, 1000, 1000000)) + " |")
    return "\n".join(scalar), "\n".join(series)


def python_benchmark():
    with tempfile.TemporaryDirectory() as scratch:
        tables = pathlib.Path(scratch) / "python.md"
        run(sys.executable, "bench/bench_python.py", "--fast", "--quiet", "--markdown", str(tables))
        return tables.read_text()


def build_comparison():
    with tempfile.TemporaryDirectory() as scratch:
        table = pathlib.Path(scratch) / "builds.md"
        run(sys.executable, "bench/compare_builds.py", "--markdown", str(table))
        return table.read_text()


def libm_comparison():
    with tempfile.TemporaryDirectory() as scratch:
        table = pathlib.Path(scratch) / "libm.md"
        run(sys.executable, "bench/bench_libm.py", "--markdown", str(table))
        return table.read_text()


def sensitivities_cost():
    with tempfile.TemporaryDirectory() as scratch:
        table = pathlib.Path(scratch) / "sensitivities.md"
        run(sys.executable, "bench/bench_sensitivities.py", "--markdown", str(table))
        return table.read_text()


def number(table, row, column):
    """A cell of a markdown table: the first row whose text contains `row`, `column` counting from 0."""
    for line in table.splitlines():
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if row in " | ".join(cells):
            return float(cells[column].split()[0])
    raise KeyError(row)


def main():
    core = core_benchmark()
    core_scalar, core_series = core_tables(core)
    python = python_benchmark()
    builds = build_comparison()
    libm = libm_comparison()
    sensitivities = sensitivities_cost()
    arrays = bench_arrays.markdown()
    sql = bench_sql.markdown()
    numba = bench_numba.markdown()

    call = number(python, "`market_cap`", 1)
    floor = number(python, "`market_cap`", 4)
    keywords = number(python, "9 keywords", 1)
    positional = number(python, "parity, defaults", 1)
    list_item = number(python, "`index_price_weighted` | list", 3)
    numpy_item = number(python, "`index_price_weighted` | numpy", 3)
    core_item = core["series/index_price_weighted/1000"]["per_item"] * 1e9
    import_ms = number(python, "import pykoristar alone", 1)
    changes = [int(change) for change in re.findall(r"\(([+-]\d+)%\)", builds)]
    reading = f"""\
- **The binding's argument handling, not the formula, is the cost of a scalar call.** `market_cap` takes
  {call:.0f} ns from Python and {core['market_cap']['real_time']:.1f} ns in C++; even `compound_discrete`, with
  its `pow`, is {core['compound_discrete']['real_time']:.0f} ns in C++. The floor of calling any builtin with
  as many arguments is {floor:.0f} ns, so about {call - floor:.0f} ns is pybind11's dispatcher: matching the
  arguments against the signature, converting each one, calling through the function record and boxing
  the result. A pure-Python formula is faster only when it is a single operation (`market_cap`); once a
  call does real work (`profit_call`'s `exp`), pykoristar is on a par or ahead.
- **Keywords are expensive.** Passing all nine arguments of `check_put_call_parity` by keyword costs
  {keywords:.0f} ns against {positional:.0f} ns positionally: pybind11 matches each keyword by name in a
  loop. Pass arguments by position in hot loops.
- **Series cost what converting them costs.** A list or tuple converts at about {list_item:.1f} ns per item
  (builtin `sum` over the same list is the yardstick), while the C++ sum itself takes {core_item:.2f} ns per
  item. A NumPy array is slower, {numpy_item:.1f} ns per item, because pybind11 reads it through the sequence
  protocol, one NumPy scalar at a time. `ddm_multi_period` is bound by one `pow` per dividend.
- **Import** adds {import_ms:.1f} ms to an interpreter start (table below).
- **Build flags:** no variant beat the development build by more than this machine's noise: in this run
  their figures range from {min(changes):+d} % to {max(changes):+d} % against it, and repeated runs reorder
  them. The release wheel (zig's clang for glibc 2.17, libc++ linked in) is among them: its scalar
  calls are meant to cost at most 1.1× the development build's. That is what the first point predicts: the formulas are a nanosecond or two out of more than a
  hundred. So the build keeps pybind11's defaults (-O3, LTO on the module, hidden visibility, stripped
  module) and adds nothing; `-ffp-contract=off` and no fast-math stay, since they fix the bits, not
  the speed.
"""

    text = f"""\
# Benchmarks

What a pykoristar call costs, from Python and in C++. Every figure comes from one run in which it
was measured side by side with its references, since these machines are noisy; the figures of
another run differ by several per cent. Regenerate this file with one command:

```sh
make bench
```

## Machine

{chr(10).join(machine())}

## Where the time goes

{reading}
## Python: calls against pure Python and the floor

Measured with pyperf (`bench/bench_python.py`, `--fast`). "Floor" is `math.hypot` with as many
positional arguments: a builtin C function through CPython's fastest calling convention.

{python}
## C++: the core alone

Google Benchmark (`bench/core/bench_core.cpp`, one benchmark per row of the catalogue, the doubles
of a call in a fixed order), release build. The `libm_*` rows are the math library calls the
formulas make; `check_put_call_parity_without_yield` is the parity check's path with `q` not given.

{core_scalar}

Series functions, ns per item:

{core_series}

## Arrays: pykoristar_vectorized

`bench/bench_arrays.py`: the array functions on float64 arrays of random valid inputs, against what a
user would otherwise write, in ns per element (best of several repeats, measured in turns), on all
the pool's threads and on one. numexpr evaluates the NumPy expression on its default threads. The
core's own cost per call is in the C++ table.

{arrays}
### exp, log and pow: correctly rounded against the C library

`bench/bench_libm.py`: every array function whose formula takes an `exp`, a `log` or a `pow`, over
10^6 elements of usual values (rates 1–8 %, times 0.1–5 years, the usual compounding counts) on
one thread, in this build (CORE-MATH's correctly rounded functions; the formulas
that refuse nothing run four elements at a time where the processor has AVX2 and FMA) and in one
built with `-DKORISTAR_LIBM=platform` (the C library's, whose last bit depends on the machine);
each build in its own process, the two in turns, best of five.

{libm}
### Sensitivities: the value and every partial against the value alone

`bench/bench_sensitivities.py`: `sensitivities()` of every function with partials against the array
function itself, over 10^6 elements of usual values (a series function: 125,000 rows of 8) on one
thread, in turns, best of seven. Into fresh arrays (the first three columns) the value writes one
new array and the sensitivities one per partial more: where the value costs about 2 ns an element,
the new pages the kernel hands out, and the caches the outputs no longer fit, weigh as much as the
arithmetic, and vary from run to run. Into arrays given with `out=` (the last three), the same
calls compare the computation itself.

{sensitivities}
## SQL: DuckDB, Spark and DataFusion

`bench/bench_sql.py`: the registered SQL functions against each engine's own expression for the same
formula (which gives the same bits in DuckDB), summed over a table of random positions, best of three
runs taken in turns (DuckDB's native engine: 2·10^6 rows, best of five, on one and two threads); and
one batch through the lean Arrow path.

{sql}
## Numba: the functions in compiled loops

`bench/bench_numba.py`: `@numba.njit` loops over float64 arrays calling the scalar functions (through
the function's C entry point, or directly for one that refuses nothing), against the array module's ufunc with the pool at one
thread and against the formula written inline in the loop; best of seven runs taken in turns.

{numba}
## Build variants

`bench/compare_builds.py` builds the module each way and measures the variants in turns (ns per call;
in brackets the change against the development build). The release wheel's row is the compiler and
target of `make dist`.

{builds}"""
    (ROOT / "BENCHMARKS.md").write_text(text)
    print(text)


if __name__ == "__main__":
    main()
