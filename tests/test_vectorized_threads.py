"""The thread pool of the array module: same bits on every thread count, its controls, errors, fork and exit."""

import os
import pkgutil
import threading

import numpy as np
import pytest

import pykoristar_vectorized
from pykoristar_vectorized import equity, rates
from vectorized_registry import TWINS, bits, random_arguments, scalar_rows

ids = [scalar.name for scalar, _ in TWINS]
LARGE = 50_000  # several blocks of the pool, for element-wise and series functions alike


@pytest.fixture
def threads():
    """Set the pool's size for one test; restore it after."""
    previous = pykoristar_vectorized.get_num_threads()
    yield pykoristar_vectorized.set_num_threads
    pykoristar_vectorized.set_num_threads(previous)


def large_arguments(scalar, rows):
    """Random and special arguments without refused rows, tiled to `rows` rows; and the scalar results."""
    arguments = random_arguments(scalar, 2000, np.random.default_rng(sum(map(ord, scalar.name))), series_length=3)
    expected, refused = scalar_rows(scalar, arguments)
    kept = np.flatnonzero(~refused)
    take = kept[np.arange(rows) % len(kept)]
    return [a[take] for a in arguments], [expected[i] for i in take]


def as_bits(result):
    return [bits(part) for part in result] if isinstance(result, tuple) else [bits(result)]


@pytest.mark.parametrize(("scalar", "vectorized"), TWINS, ids=ids)
def test_every_thread_count_gives_the_scalar_bits(scalar, vectorized, threads):
    arguments, expected = large_arguments(scalar, LARGE)
    expected = np.array(expected)
    scalar_bits = as_bits(tuple(expected.T) if expected.ndim == 2 else expected)
    for count in (1, 2, 3, 8):
        threads(count)
        result_bits = as_bits(vectorized(*arguments))
        for part, oracle in zip(result_bits, scalar_bits, strict=True):
            np.testing.assert_array_equal(part, oracle, err_msg=f"{count} threads")


@pytest.mark.parametrize(("value", "error"), [
    (0, ValueError), (-2, ValueError), (2**31, ValueError),
    (2.0, TypeError), ("2", TypeError), (None, TypeError), (True, TypeError),
])
def test_set_num_threads_refuses_what_is_not_a_count(value, error, threads):
    before = pykoristar_vectorized.get_num_threads()
    with pytest.raises(error):
        threads(value)
    assert pykoristar_vectorized.get_num_threads() == before


def test_set_num_threads_returns_the_previous_count(threads):
    threads(3)
    assert threads(np.int64(1)) == 3
    assert pykoristar_vectorized.get_num_threads() == 1


@pytest.mark.parametrize(("environment", "expected", "warned"), [
    ({}, "cpus", False),
    ({"PYKORISTAR_NUM_THREADS": "3"}, "3", False),
    ({"PYKORISTAR_NUM_THREADS": " 1 "}, "1", False),
    ({"PYKORISTAR_NUM_THREADS": "0"}, "cpus", True),
    ({"PYKORISTAR_NUM_THREADS": "many"}, "cpus", True),
    ({"PYKORISTAR_NUM_THREADS": "2.5"}, "cpus", True),
])
def test_the_environment_sets_the_count_at_import(run_python, environment, expected, warned, monkeypatch):
    monkeypatch.delenv("PYKORISTAR_NUM_THREADS", raising=False)
    for name, value in environment.items():
        monkeypatch.setenv(name, value)
    result = run_python("""
        import os, sys
        import pykoristar_vectorized
        print(pykoristar_vectorized.get_num_threads(), len(os.sched_getaffinity(0)))
        print(sorted(name for name in ("threadpoolctl", "dask", "polars", "pyarrow", "pandas") if name in sys.modules))
    """)
    assert result.returncode == 0, result.stderr
    count, cpus = result.stdout.split("\n")[0].split()
    assert count == (cpus if expected == "cpus" else expected)
    assert ("PYKORISTAR_NUM_THREADS" in result.stderr) == warned, result.stderr
    assert result.stdout.split("\n")[1] == "[]"  # nothing optional imported


def test_default_follows_the_affinity_mask(run_python):
    result = run_python("""
        import os
        os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[0]})
        import pykoristar_vectorized
        print(pykoristar_vectorized.get_num_threads())
    """)
    assert result.stdout.strip() == "1", result.stderr


def test_threadpoolctl_lists_and_limits_the_pool(run_python):
    pytest.importorskip("threadpoolctl")
    result = run_python("""
        import pykoristar_vectorized
        pykoristar_vectorized.set_num_threads(3)
        from threadpoolctl import threadpool_info, threadpool_limits
        [info] = [info for info in threadpool_info() if info["user_api"] == "pykoristar"]
        print(info["internal_api"], info["num_threads"], info["filepath"].endswith(".so"))
        with threadpool_limits(limits=1):
            print(pykoristar_vectorized.get_num_threads())
        print(pykoristar_vectorized.get_num_threads())
    """)
    assert result.stdout.split() == ["pykoristar", "3", "True", "1", "3"], result.stderr


# Whatever comes first, and whatever probes for threadpoolctl before it is imported, the pool
# is listed once it is.
@pytest.mark.parametrize("before", [
    "import threadpoolctl",
    "",
    "import importlib.util; assert importlib.util.find_spec('threadpoolctl') is not None",
    "import importlib.util; importlib.util.find_spec('threadpoolctl'); importlib.util.find_spec('threadpoolctl')",
    # find_spec of a submodule imports the parent first
    "import contextlib, importlib.util\n        with contextlib.suppress(ModuleNotFoundError): "
    "importlib.util.find_spec('threadpoolctl.nothing_here')",
    pytest.param("import pkgutil; assert pkgutil.find_loader('threadpoolctl') is not None",
                 marks=pytest.mark.skipif(not hasattr(pkgutil, "find_loader"), reason="pkgutil.find_loader is gone (3.14)")),
    "import pkgutil; assert any(m.name == 'threadpoolctl' for m in pkgutil.iter_modules())",
], ids=["imported-first", "imported-after", "find_spec", "find_spec-twice", "find_spec-parent", "pkgutil.find_loader",
        "pkgutil.iter_modules"])
def test_threadpoolctl_lists_the_pool_whatever_probed_first(run_python, before):
    pytest.importorskip("threadpoolctl")
    first, probe = (before, "") if before.startswith("import threadpoolctl") else ("", before)
    result = run_python(f"""
        import warnings
        warnings.simplefilter("ignore", DeprecationWarning)  # pkgutil.find_loader
        {first}
        import pykoristar_vectorized
        {probe}
        import importlib.util
        importlib.util.find_spec("threadpoolctl")
        import threadpoolctl
        pykoristar_vectorized.set_num_threads(2)
        with threadpoolctl.threadpool_limits(limits=1):
            inside = pykoristar_vectorized.get_num_threads()
        print([info["num_threads"] for info in threadpoolctl.threadpool_info() if info["user_api"] == "pykoristar"],
              inside)
    """)
    assert result.stdout.split() == ["[2]", "1"], result.stderr


@pytest.mark.parametrize("position", [0, LARGE // 2, LARGE - 1])
def test_a_refusal_in_any_part_raises_the_core_message(position, threads):
    threads(2)
    r = np.full(LARGE, 0.05)
    g = np.full(LARGE, 0.01)
    g[position] = 0.05
    with pytest.raises(ValueError, match="^g must be less than r$"):
        equity.ddm_gordon_growth(1.0, r, g)
    m = np.full(LARGE, 12)
    m[position] = 2**40
    with pytest.raises(ValueError, match="^m must fit in a 32-bit signed int$"):
        rates.compound_discrete(100.0, 0.05, m, 1.0)


def test_masked_elements_are_never_computed_and_out_keeps_them(threads):
    threads(2)
    r = np.full(LARGE, 0.05)
    g = np.where(np.arange(LARGE) % 7 == 0, 0.07, 0.01)
    out = np.full(LARGE, -1.0)
    result = equity.ddm_gordon_growth(1.0, r, g, where=g < r, out=out)
    assert result is out
    np.testing.assert_array_equal(out[g >= r], -1.0)
    np.testing.assert_array_equal(out[g < r], 1.0 / (0.05 - 0.01))
    caps = np.ones((LARGE, 2))
    index = np.full(LARGE, -1.0)
    equity.index_price_weighted(caps, np.where(np.arange(LARGE) % 2 == 0, 2.0, 0.0),
                                where=np.arange(LARGE) % 2 == 0, out=index)
    np.testing.assert_array_equal(index[::2], 1.0)
    np.testing.assert_array_equal(index[1::2], -1.0)


def test_infinities_and_nans_raise_no_floating_point_warning(threads):
    threads(2)
    values = np.resize([0.0, -0.0, np.inf, np.nan, 1e308], LARGE)
    with np.errstate(all="raise"):
        equity.ownership_fraction(values, np.resize([1.0, 1e-320], LARGE))
        rates.compound_continuous(values, 1000.0, values)


def test_python_threads_calling_and_refusing_at_once_each_get_their_own_outcome(threads):
    threads(2)
    r = np.full(LARGE, 0.05)
    good = np.linspace(-0.5, 0.04, LARGE)
    bad = good.copy()
    bad[LARGE // 3] = 0.06
    expected = equity.ddm_gordon_growth(2.0, r, good)
    outcomes = []

    def call(g, rounds=20):
        for _ in range(rounds):
            try:
                outcomes.append(bits(equity.ddm_gordon_growth(2.0, r, g)).tobytes() == bits(expected).tobytes())
            except ValueError as error:
                outcomes.append(str(error))

    workers = [threading.Thread(target=call, args=(bad if i % 2 else good,)) for i in range(6)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    assert sorted(set(map(str, outcomes))) == ["True", "g must be less than r"]
    assert outcomes.count(True) == outcomes.count("g must be less than r") == 60


def test_a_forked_child_makes_threaded_calls(threads):
    threads(2)
    values = np.linspace(0.0, 1.0, LARGE)
    expected = bits(equity.profit_simple(values, 2.0, 0.05, 1.0))  # the workers exist now
    child = os.fork()
    if child == 0:  # pragma: no cover - the child reports through its exit status
        try:
            same = np.array_equal(bits(equity.profit_simple(values, 2.0, 0.05, 1.0)), expected)
            os._exit(0 if same and pykoristar_vectorized.get_num_threads() == 2 else 1)
        finally:
            os._exit(2)
    _, status = os.waitpid(child, 0)
    assert os.waitstatus_to_exitcode(status) == 0


def test_multiprocessing_fork_workers_make_threaded_calls(run_python):
    result = run_python("""
        import multiprocessing
        import numpy as np
        from pykoristar_vectorized import equity

        def value(seed):
            rng = np.random.default_rng(seed)
            return float(equity.profit_simple(rng.random(100_000), 2.0, 0.05, 1.0).sum())

        if __name__ == "__main__":
            before = value(0)
            with multiprocessing.get_context("fork").Pool(2) as pool:
                print(pool.map(value, [0, 0, 1]) == [before, before, value(1)])
    """)
    assert result.stdout.strip() == "True", result.stderr


# A daemon thread still calling at exit: CPython before 3.14 ends it with pthread_exit when it asks
# for the interpreter lock back, and the forced unwind must meet no cleanup of ours on its stack.
# Each call reaches the lock by another route: NumPy's own release around a loop, the loop's own
# release (a series), a refusal set as the exception, a call with out=, the ragged rows of a list
# column.
@pytest.mark.parametrize(
    "call",
    [
        None,
        "equity.profit_simple(values, 2.0, 0.05, 1.0)",
        "equity.profit_simple(values, 2.0, 0.05, 1.0, out=out)",
        "equity.ddm_gordon_growth(values, 0.05, values)",
        "equity.ddm_multi_period(rows, 1.0, 0.05)",
        "v.sensitivities(equity.ddm_multi_period, rows, 1.0, 0.05)",
        "equity.ddm_multi_period(lists, 1.0, 0.05)",
    ],
    ids=["idle", "busy", "out", "refused", "series", "series sensitivities", "list column"],
)
def test_interpreter_exit_neither_hangs_nor_crashes(run_python, call):
    if call is not None and "lists" in call:
        pytest.importorskip("pyarrow")
    result = run_python(f"""
        import threading
        import numpy as np
        import pykoristar_vectorized as v
        from pykoristar_vectorized import equity
        values = np.linspace(1.0, 2.0, 2_000_000)
        out = np.empty_like(values)
        rows = np.ones((4, 600_000))
        if {call!r} is not None and "lists" in {call!r}:
            import pyarrow as pa
            lists = pa.array([[1.0] * 50] * 20_000)
        equity.profit_simple(values, 2.0, 0.05, 1.0)
        def forever():
            while True:
                try:
                    {call}
                except ValueError:
                    pass
        if {call!r} is not None:
            threading.Thread(target=forever, daemon=True).start()
        print("exiting")
    """)
    assert (result.returncode, result.stdout.strip()) == (0, "exiting"), result.stderr


def test_dask_threaded_scheduler_gives_the_same_bits_with_the_pool_on_and_off(threads):
    da = pytest.importorskip("dask.array")
    import dask

    values = da.from_array(np.linspace(-1.0, 1.0, 400_000), chunks=50_000)
    results = {}
    for count in (1, 2):
        threads(count)
        with dask.config.set(scheduler="threads"):
            results[count] = bits(equity.profit_simple(values, 2.0, 0.05, 1.0).compute())
    np.testing.assert_array_equal(results[1], results[2])


def test_a_dask_task_that_raises_gives_its_thread_the_pool_back():
    from pykoristar_vectorized import _arrays, _ufuncs

    with pytest.raises(ValueError, match="^g must be less than r$"):
        _arrays._one_thread(equity.ddm_gordon_growth.ufunc, 1.0, 0.05, 0.06)
    assert _ufuncs.set_serial(False) is False  # the flag was restored on the way out


# NumPy releases the interpreter lock around a generalised loop only for more than 500 rows: a
# few long series must not stop every other Python thread for the whole call. One thread of the
# pool, so that the call lasts long enough to tell however many cores the machine has.
@pytest.mark.parametrize("shape", [(1, 4_000_000), (2, 2_000_000), (300, 15_000)], ids=["one row", "two rows", "300 rows"])
def test_series_calls_let_other_python_threads_run(shape, threads):
    import time

    threads(1)
    dividends = np.full(shape, 1.0)
    pauses, stop = [], threading.Event()  # (start, end) of each pause of 2 ms or more in the other thread

    def run():
        last = time.perf_counter()
        while not stop.is_set():
            now = time.perf_counter()
            if now - last >= 0.002:
                pauses.append((last, now))
            last = now

    other = threading.Thread(target=run)
    other.start()
    try:
        start = time.perf_counter()
        equity.ddm_infinite(dividends, 0.05)
        end = time.perf_counter()
    finally:
        stop.set()
        other.join()
    longest = max((min(b, end) - max(a, start) for a, b in pauses), default=0.0)
    assert end - start > 0.02, "the call is too short to tell"
    assert longest < (end - start) / 2, f"the other thread stopped for {longest:.3f} s of a {end - start:.3f} s call"
