"""The array functions in the ecosystem: lazy on Dask, on worker processes, with labels kept."""

import pathlib
import re

import numpy as np
import pytest

from vectorized_registry import TWINS, bits, random_arguments, scalar_rows

da = pytest.importorskip("dask.array")
pd = pytest.importorskip("pandas")
xr = pytest.importorskip("xarray")

ids = [scalar.name for scalar, _ in TWINS]


def valid_arguments(scalar, count=400):
    """Random rows the scalar call accepts, as NumPy arrays (series of length 4)."""
    arguments = random_arguments(scalar, count, np.random.default_rng(11), series_length=4)
    _, refused = scalar_rows(scalar, arguments)
    return [a[~refused] for a in arguments]


def chunked(array):
    # Series stay in one chunk along their last axis, as every generalised ufunc needs.
    return da.from_array(array, chunks=(50,) + array.shape[1:])


@pytest.mark.parametrize(("scalar", "vectorized"), TWINS, ids=ids)
def test_dask_inputs_give_lazy_arrays_with_the_numpy_bits(scalar, vectorized):
    arguments = valid_arguments(scalar)
    lazy = vectorized(*map(chunked, arguments))
    eager = vectorized(*arguments)
    if isinstance(eager, tuple):
        assert isinstance(lazy, tuple) and len(lazy) == len(eager)
    else:
        lazy, eager = (lazy,), (eager,)
    for lazy_part, eager_part in zip(lazy, eager):
        assert isinstance(lazy_part, da.Array) and lazy_part.numblocks[0] > 1
        computed = lazy_part.compute(scheduler="threads")
        assert computed.dtype == eager_part.dtype
        np.testing.assert_array_equal(bits(computed), bits(eager_part))


def test_dask_refusal_reaches_the_caller_at_compute():
    from pykoristar_vectorized import equity
    g = np.full(1000, 0.05)
    g[777] = 0.2
    lazy = equity.ddm_gordon_growth(2.0, 0.1, da.from_array(g, chunks=100))
    with pytest.raises(ValueError, match="^g must be less than r$"):
        lazy.compute(scheduler="threads")


def test_a_series_split_across_chunks_is_refused_with_dask_advice():
    from pykoristar_vectorized import equity
    dividends = da.ones((10, 6), chunks=(5, 3))
    with pytest.raises(ValueError, match="rechunk into a single chunk"):
        equity.ddm_infinite(dividends, 0.05)


def test_pandas_series_keep_their_index():
    from pykoristar_vectorized import options, rates
    prices = pd.Series([100.0, 105.0, 95.0], index=["a", "b", "c"], name="S")
    forward = rates.roll_forward_cont(prices, 0.05, 0.5)
    assert isinstance(forward, pd.Series) and list(forward.index) == ["a", "b", "c"]
    np.testing.assert_array_equal(bits(forward.to_numpy()), bits(rates.roll_forward_cont(prices.to_numpy(), 0.05, 0.5)))
    up, down = options.payoff_binomial_call(prices, prices * 0.9, 100.0)
    assert isinstance(up, pd.Series) and list(down.index) == ["a", "b", "c"]


def test_xarray_data_arrays_keep_their_coordinates():
    from pykoristar_vectorized import forwards, options
    spot = xr.DataArray([[100.0, 101.0], [99.0, 98.0]], dims=("scenario", "asset"),
                        coords={"scenario": [1, 2], "asset": ["x", "y"]})
    forward = forwards.forward_price_no_div(spot, 0.05, 1.0)
    assert isinstance(forward, xr.DataArray) and forward.dims == ("scenario", "asset")
    assert forward.coords["asset"].values.tolist() == ["x", "y"]
    up, _ = options.payoff_binomial_call(spot, spot, 99.5)
    assert isinstance(up, xr.DataArray) and up.coords["scenario"].values.tolist() == [1, 2]


def test_xarray_takes_series_functions_through_apply_ufunc():
    from pykoristar_vectorized import equity
    dividends = xr.DataArray([[1.0, 2.0, 3.0], [2.0, 2.0, 2.0]], dims=("stock", "year"),
                             coords={"stock": ["x", "y"]})
    value = xr.apply_ufunc(equity.ddm_infinite, dividends, 0.05, input_core_dims=[["year"], []])
    assert value.dims == ("stock",) and value.coords["stock"].values.tolist() == ["x", "y"]
    np.testing.assert_array_equal(bits(value.values), bits(equity.ddm_infinite(dividends.values, 0.05)))


def test_workers_of_a_local_cluster_compute_the_same_bits_and_report_refusals():
    distributed = pytest.importorskip("distributed")
    from pykoristar_vectorized import equity, rates

    p0 = np.linspace(50.0, 150.0, 2000)
    m = np.tile(np.array([1, 2, 4, 12], dtype=np.int64), 500)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None, protocol="tcp") as cluster, \
            distributed.Client(cluster, timeout=60) as client:
        lazy = rates.compound_discrete(da.from_array(p0, chunks=250), 0.05, da.from_array(m, chunks=250), 10.0)
        computed = client.compute(lazy).result(timeout=120)
        np.testing.assert_array_equal(bits(computed), bits(rates.compound_discrete(p0, 0.05, m, 10.0)))
        # the work ran in other processes
        assert len({pid for pid in client.run(lambda: __import__("os").getpid()).values()}) == 2
        g = np.full(1000, 0.05)
        g[500] = 0.3
        with pytest.raises(ValueError, match="^g must be less than r$"):
            client.compute(equity.ddm_gordon_growth(2.0, 0.1, da.from_array(g, chunks=100))).result(timeout=120)


def run_scenarios(tmp_path, *options):
    import subprocess
    import sys

    output = tmp_path / "scenarios.png"
    result = subprocess.run(
        [sys.executable, "examples/scenarios.py", "--scenarios", "40_000", "--chunk", "10_000",
         "--output", str(output), *options],
        capture_output=True, text=True, timeout=300, cwd=pathlib.Path(__file__).resolve().parents[1])
    assert result.returncode == 0, result.stderr
    assert output.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    return dict(re.findall(r"^  (.+?)\s{2,}(.+)$", result.stdout, flags=re.MULTILINE))


def test_scenarios_example_gives_the_same_figures_on_threads_and_on_clusters(tmp_path):
    pytest.importorskip("matplotlib")
    distributed = pytest.importorskip("distributed")
    on_threads = run_scenarios(tmp_path, "--cluster", "threads")
    on_processes = run_scenarios(tmp_path, "--cluster", "local")
    with distributed.LocalCluster(n_workers=1, threads_per_worker=2, processes=True, host="127.0.0.1",
                                  dashboard_address=None) as cluster:
        on_a_scheduler = run_scenarios(tmp_path, "--scheduler", cluster.scheduler_address)
    assert on_threads["scenarios"] == "40,000"
    assert "worker processes" in on_processes["computed on"]
    assert cluster.scheduler_address in on_a_scheduler["computed on"]
    figures = ["mean book value today", "standard deviation", "1 % quantile", "Gordon model masked (g >= its rate)"]
    for name in figures:
        assert on_threads[name] == on_processes[name] == on_a_scheduler[name]
