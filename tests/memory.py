"""Memory figures for the leak checks: traced Python allocations, and resident memory in a fresh interpreter."""

import pickle
import subprocess
import sys
import tracemalloc

# AddressSanitizer holds freed memory in quarantine, so under it resident memory grows by design.
with open("/proc/self/maps") as maps:
    UNDER_ASAN = "libasan" in maps.read()


def traced_growth(run):
    """The bytes of Python allocations that `run()` leaves behind."""
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        run()
        return tracemalloc.get_traced_memory()[0] - before
    finally:
        tracemalloc.stop()


# A fresh interpreter that holds nothing but the function: the resident size of the test process
# also moves with the threads other engines left running in it (Spark's, DuckDB's, a streaming
# Polars query's), which no leak of ours explains.
_GROWTH = """
import importlib, itertools, os, pickle, sys
module, area, name, calls, count = pickle.load(sys.stdin.buffer)
function = getattr(getattr(importlib.import_module(module), area), name)

def run(rounds):
    for arguments, error, share in calls:
        for _ in itertools.repeat(None, max(1, rounds // share)):
            try:
                function(*arguments)
            except Exception as raised:
                if type(raised).__name__ != error:
                    raise

def resident():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

run(1000)  # warm-up: first-call allocations are not growth
before = resident()
run(count)
print(resident() - before)
"""


def resident_growth(module, area, name, calls, count):
    """The resident bytes that `count` rounds of `calls` leave behind in a fresh interpreter, each
    call (arguments, the name of the exception it raises or None, the share of the rounds it
    divides: 1 for every round) of `module`.`area`.`name`."""
    result = subprocess.run([sys.executable, "-c", _GROWTH], input=pickle.dumps((module, area, name, calls, count)),
                            capture_output=True, timeout=600)
    assert result.returncode == 0, result.stderr.decode()[-2000:]
    return int(result.stdout)
