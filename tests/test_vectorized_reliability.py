"""The array module under stress: hostile inputs, many calls, many threads."""

import os
import threading

import numpy as np
import pytest

from memory import UNDER_ASAN, resident_growth, traced_growth
from vectorized_registry import TWINS, bits, random_arguments, scalar_rows

CALLS = int(os.environ.get("PYKORISTAR_HYGIENE_CALLS", 1_000_000)) // 50  # array calls: 20,000 of 64 elements
# Enough traced calls that a leak of a few bytes a call stands out from one-time caches.
TRACED_CALLS = max(2_000, CALLS // 4)
ids = [scalar.name for scalar, _ in TWINS]


class Hostile:
    """An array-like whose conversion fails."""

    def __array__(self, dtype=None, copy=None):
        raise RuntimeError("no array here")


def hostile_values():
    yield Hostile()
    yield np.array([b"1.0"])
    yield np.array([(1.0, 2.0)], dtype=[("a", "f8"), ("b", "f8")])
    yield np.array([1.0, np.nan], dtype=np.float16)
    yield np.zeros((0, 3))
    yield np.zeros((2, 1, 2))
    yield np.broadcast_to(np.float64(-0.0), (3, 2))
    yield np.arange(6, dtype=np.float64).reshape(2, 3)[:, ::-2]
    yield np.ma.masked_array([1.0, 2.0], mask=[False, True])
    yield [[1.0, 2.0], [3.0, 4.0]]
    yield np.array(2**63 - 1)
    yield True
    yield 10**30


@pytest.mark.parametrize(("scalar", "vectorized"), TWINS, ids=ids)
def test_hostile_inputs_give_a_result_or_a_clean_exception(scalar, vectorized, figures):
    base = random_arguments(scalar, 2, np.random.default_rng(1), series_length=2)
    outcomes = {}
    for position in range(len(base)):
        for value in hostile_values():
            arguments = list(base)
            arguments[position] = value
            try:
                result = vectorized(*arguments)
            except (TypeError, ValueError, OverflowError, RuntimeError) as error:
                outcomes[type(error).__name__] = outcomes.get(type(error).__name__, 0) + 1
            else:
                parts = result if isinstance(result, tuple) else (result,)
                assert all(isinstance(part, np.ndarray) and part.dtype in (np.float64, np.bool_) for part in parts)
                outcomes["result"] = outcomes.get("result", 0) + 1
    figures.record("hostile array inputs", scalar.name, ", ".join(f"{k} {v}" for k, v in sorted(outcomes.items())))


@pytest.mark.parametrize(("scalar", "vectorized"), TWINS, ids=ids)
def test_many_calls_leave_memory_flat(scalar, vectorized, figures):
    arguments = random_arguments(scalar, 64, np.random.default_rng(5), series_length=3)
    _, refused = scalar_rows(scalar, arguments)
    valid = [a[~refused] for a in arguments]
    bad = [a[refused] for a in arguments] if refused.any() else None

    def run(count):
        for _ in range(count):
            vectorized(*valid)
            if bad is not None:
                with pytest.raises(ValueError):
                    vectorized(*bad)
            with pytest.raises(TypeError):
                vectorized("x", *valid[1:])

    run(TRACED_CALLS)  # warm-up: caches that NumPy and the interpreter fill once are not growth
    growth = traced_growth(lambda: run(TRACED_CALLS))
    calls = [(valid, None, 1), (["x", *valid[1:]], "TypeError", 1)] + ([(bad, "ValueError", 1)] if bad else [])
    rss_growth = resident_growth("pykoristar_vectorized", scalar.area, scalar.name, calls, CALLS)
    assert growth < 8192
    assert UNDER_ASAN or rss_growth < 1 << 20
    figures.record("array hygiene", scalar.name,
                   f"{CALLS * (3 if bad is not None else 2):,} calls (refusals included): "
                   f"RSS growth {rss_growth // 1024} KiB, traced growth {growth} B")


def test_eight_threads_get_the_results_of_one(figures):
    rng = np.random.default_rng(9)
    work = []
    for scalar, vectorized in TWINS:
        arguments = random_arguments(scalar, 20_000, rng, series_length=3)
        _, refused = scalar_rows(scalar, [a[:50] for a in arguments])
        work.append((vectorized, arguments, None))
        if refused.any():  # a call that is refused, while other threads compute
            work.append((vectorized, [a[:50] for a in arguments], ValueError))

    def outcome(vectorized, arguments, error):
        try:
            result = vectorized(*arguments)
        except ValueError as refusal:
            return str(refusal)
        parts = result if isinstance(result, tuple) else (result,)
        return [bits(part).tobytes() for part in parts]

    expected = [outcome(*item) for item in work]
    rounds, mismatches = 5, []
    barrier = threading.Barrier(8)

    def worker():
        barrier.wait()
        for _ in range(rounds):
            if [outcome(*item) for item in work] != expected:
                mismatches.append(True)

    threads = [threading.Thread(target=worker) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert mismatches == []
    figures.record("array threads", "8 threads", f"{8 * rounds * len(work)} calls of up to 20,000 elements, "
                                                 "every result and refusal equal to one thread's")


@pytest.mark.parametrize("threads", [1, 2])
@pytest.mark.parametrize("aliased", ["Pt", "Pt_prev", "a view of Pt_prev"])
def test_a_refused_call_leaves_an_out_that_overlaps_an_input_as_it_was(threads, aliased):
    import pykoristar_vectorized as vectorized

    previous = vectorized.get_num_threads()
    vectorized.set_num_threads(threads)
    try:
        n = 1_000_000
        now, prev = np.linspace(1.0, 2.0, n), np.linspace(0.5, 1.5, n)
        prev[600_000] = 0.0  # refused: the loop has written 600,000 elements before it
        out = {"Pt": now, "Pt_prev": prev, "a view of Pt_prev": prev[::-1][::-1]}[aliased]
        kept = (now.copy(), prev.copy())
        with pytest.raises(ValueError, match="Previous price must be nonzero"):
            vectorized.equity.return_simple(now, prev, out=out)
        np.testing.assert_array_equal(bits(now), bits(kept[0]))
        np.testing.assert_array_equal(bits(prev), bits(kept[1]))
        prev[600_000] = 1.0  # accepted: the result lands in out, with the bits of an unaliased call
        expected = vectorized.equity.return_simple(now, prev)
        mask = np.arange(n) % 3 != 0  # masked elements keep out's values
        kept_out = out.copy()
        assert vectorized.equity.return_simple(now, prev, out=out, where=mask) is out
        np.testing.assert_array_equal(bits(out[mask]), bits(expected[mask]))
        np.testing.assert_array_equal(bits(out[~mask]), bits(kept_out[~mask]))
    finally:
        vectorized.set_num_threads(previous)
