"""Resource hygiene and threads: many calls leave memory and reference counts flat; threads agree."""

import itertools
import math
import os
import struct
import sys
import threading

import pytest

from memory import UNDER_ASAN, resident_growth, traced_growth
from registry import FUNCTIONS, REFUSED

# Calls of each function with valid arguments, and as many refused: enough that a C++ leak of a
# few bytes a call passes the 1 MiB the resident size may move (tracemalloc's pass is the strong
# check of Python objects). An environment variable scales this for slow builds (the sanitizers).
CALLS = int(os.environ.get("PYKORISTAR_HYGIENE_CALLS", 250_000))
TRACED_CALLS = min(CALLS, 20_000)

SERIES = [1.0, 2.0, 3.0]


def valid_arguments(function):
    # Decreasing floats pass every guard (g < r, S0 and shares_outstanding > 0).
    values = {"value": lambda i: 9.5 - i, "integer": lambda i: 12, "series": lambda i: SERIES}
    return tuple(values[kind](i) for i, kind in enumerate(function.kinds))


def refused_argument_lists(function):
    valid = valid_arguments(function)
    lists = [(TypeError, ("x",) + valid[1:])]
    if function.name in REFUSED:
        lists.append((ValueError, REFUSED[function.name]))
    return lists


def call_many(function, args, count, error=None):
    if error is None:
        for _ in itertools.repeat(None, count):
            function(*args)
    else:
        for _ in itertools.repeat(None, count):
            try:
                function(*args)
            except error:
                pass


@pytest.mark.parametrize("function", FUNCTIONS, ids=repr)
def test_many_calls_leave_memory_and_reference_counts_flat(function, figures):
    valid = valid_arguments(function)
    refused = refused_argument_lists(function)
    objects = [value for _, args in refused for value in args] + list(valid)
    references = [sys.getrefcount(value) for value in objects]

    def run(count):
        call_many(function.scalar, valid, count)
        for error, args in refused:
            call_many(function.scalar, args, count // len(refused), error)

    run(1000)  # warm-up: first-call allocations are not growth
    growth = traced_growth(lambda: run(TRACED_CALLS))
    rss_growth = resident_growth("pykoristar", function.area, function.name,
                                 [(valid, None, 1)] + [(args, error.__name__, len(refused)) for error, args in refused],
                                 CALLS)

    assert [sys.getrefcount(value) for value in objects] == references
    assert growth < 4096
    assert UNDER_ASAN or rss_growth < 1 << 20
    figures.record(
        "resource hygiene", function.name,
        f"{2 * CALLS:,} calls ({', '.join(e.__name__ for e, _ in refused)} refused) in a fresh interpreter: RSS "
        f"growth {rss_growth // 1024} KiB{' (ASan quarantine: not checked)' if UNDER_ASAN else ''}; "
        f"traced growth {growth} B over {2 * TRACED_CALLS:,} calls",
    )


def outcome(function, args):
    """A comparable record of one call: the result's bits, or the exception and its message."""
    try:
        value = function(*args)
    except (TypeError, ValueError) as error:
        return type(error).__name__, str(error)
    values = value if isinstance(value, tuple) else (value,)
    return tuple(struct.pack("<d", v) if isinstance(v, float) else v for v in values)


def corpus(function):
    valid = valid_arguments(function)
    specials = [0.0, -0.0, math.inf, -math.inf, math.nan, 1e-300, -7.25, 0.05, 710.0]
    cases = [valid] + [args for _, args in refused_argument_lists(function)]
    for i, special in enumerate(specials):
        for position, kind in enumerate(function.kinds):
            if kind == "value":
                cases.append(valid[:position] + ((special * (i + 1)),) + valid[position + 1:])
    return cases


def test_eight_threads_get_the_results_of_one(figures):
    work = [(function.scalar, args) for function in FUNCTIONS for args in corpus(function)]
    expected = [outcome(function, args) for function, args in work]
    rounds = 30
    barrier = threading.Barrier(8)
    mismatches = []

    def worker():
        barrier.wait()
        for _ in range(rounds):
            got = [outcome(function, args) for function, args in work]
            if got != expected:
                mismatches.append(got)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)  # switch threads as often as the interpreter allows
    try:
        threads = [threading.Thread(target=worker) for _ in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        sys.setswitchinterval(interval)
    assert mismatches == []
    figures.record("threads", "8 threads", f"{8 * rounds * len(work):,} calls on {len(work):,} inputs, "
                                           "every result equal to one thread's")
