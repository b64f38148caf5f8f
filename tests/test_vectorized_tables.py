"""Table columns in and out: Polars, PyArrow and nullable pandas, with the NumPy path as the oracle."""

import decimal

import numpy as np
import pytest

import pykoristar_vectorized
from pykoristar_vectorized import equity, forwards, options, rates
from vectorized_registry import bits

pl = pytest.importorskip("polars")
pa = pytest.importorskip("pyarrow")
pd = pytest.importorskip("pandas")



# ---------------------------------------------------------------------------
# Reading results back as (values, null mask). Every function's bits on every kind of column, with
# nulls, are the conformance table's (test_conformance.py); here is what is the column front's own.

def read(column):
    """(float64 values, null mask) of a result column."""
    if isinstance(column, pl.Series):
        return column.cast(pl.Float64).fill_null(0.0).to_numpy(), column.is_null().to_numpy()
    if isinstance(column, (pa.Array, pa.ChunkedArray)):
        return (column.cast(pa.float64()).fill_null(0.0).to_numpy(zero_copy_only=False),
                column.is_null().to_numpy(zero_copy_only=False))
    if isinstance(column.array, pd.arrays.ArrowExtensionArray):
        return read(column.array.__arrow_array__())
    return column.array.to_numpy(dtype=np.float64, na_value=0.0), np.asarray(column.array.isna())


# ---------------------------------------------------------------------------
# What users write.

def test_returns_by_ticker_with_shift_over():
    frame = pl.DataFrame({"ticker": ["A", "A", "B", "A", "B"], "price": [100.0, 102.0, 50.0, 99.96, 0.0]})
    returns = frame.with_columns(ret=equity.return_simple(pl.col("price"), pl.col("price").shift(1)).over("ticker"))
    assert returns["ret"].to_list() == [None, 102.0 / 100.0 - 1, None, 99.96 / 102.0 - 1, 0.0 / 50.0 - 1]
    # the everyday simple return on a Series and on a pandas Float64 column: the first row is null
    prices = pl.Series("p", [100.0, 0.0, 50.0])
    with pytest.raises(ValueError, match="^Previous price must be nonzero$"):  # a real zero is still refused
        equity.return_simple(prices, prices.shift(1))
    column = pd.Series([100.0, 101.0, 102.0], dtype="Float64", index=["x", "y", "z"])
    result = equity.return_simple(column, column.shift(1))
    assert result.index.tolist() == ["x", "y", "z"] and result.isna().tolist() == [True, False, False]


@pytest.mark.parametrize("engine", ["in-memory", "streaming"])
def test_literals_before_columns_and_guards_see_only_real_rows(engine):
    frame = pl.LazyFrame({"S": [100.0, 50.0], "tau": [1.0, 0.5], "r": [0.05, 0.04], "g": [0.01, 0.02]})
    out = frame.select(
        forward=forwards.forward_price_no_div(pl.col("S"), 0.05, pl.col("tau")),
        gordon=equity.ddm_gordon_growth(1.0, pl.col("r"), pl.col("g")),
    ).collect(engine=engine)
    assert out["forward"].to_list() == forwards.forward_price_no_div(np.array([100.0, 50.0]), 0.05,
                                                                     np.array([1.0, 0.5])).tolist()
    assert out["gordon"].to_list() == [1.0 / (0.05 - 0.01), 1.0 / (0.04 - 0.02)]


def test_gordon_values_with_g_at_or_above_r_masked_to_null():
    frame = pl.DataFrame({"r": [0.08, 0.05, 0.06], "g": [0.02, 0.05, 0.07]})
    values = frame.select(equity.ddm_gordon_growth(2.0, pl.col("r"), pl.col("g"),
                                                   where=pl.col("g") < pl.col("r"))).to_series()
    assert values.to_list() == [2.0 / (0.08 - 0.02), None, None]
    with pytest.raises(Exception, match="g must be less than r"):
        frame.select(equity.ddm_gordon_growth(2.0, pl.col("r"), pl.col("g")))
    series = equity.ddm_gordon_growth(2.0, frame["r"], frame["g"], where=frame["g"] < frame["r"])
    assert series.to_list() == [2.0 / (0.08 - 0.02), None, None]


def test_expressions_in_filter_group_by_and_over():
    frame = pl.DataFrame({"book": ["x", "y", "x", "y"], "ST": [90.0, 120.0, 130.0, None], "K": 100.0})
    in_the_money = frame.filter(options.payoff_call(pl.col("ST"), pl.col("K")) > 0)
    assert in_the_money["ST"].to_list() == [120.0, 130.0]
    per_book = frame.group_by("book", maintain_order=True).agg(options.payoff_call(pl.col("ST"), pl.col("K")).sum())
    assert per_book.rows() == [("x", 30.0), ("y", 20.0)]
    over = frame.select(options.payoff_call(pl.col("ST"), pl.col("K")).max().over("book")).to_series()
    assert over.to_list() == [30.0, 20.0, 30.0, 20.0]


def test_ragged_list_columns_give_one_value_per_row():
    dividends = [[1.0, 1.1, 1.2], [2.0], [], None, [0.5, None], [3.0, 3.0]]
    expected = [pytest.importorskip("pykoristar").equity.ddm_multi_period(d, 100.0, 0.05)
                if d is not None and None not in d else None for d in dividends]
    assert equity.ddm_multi_period(pl.Series("d", dividends), 100.0, 0.05).to_list() == expected
    assert equity.ddm_multi_period(pa.array(dividends), 100.0, 0.05).to_pylist() == expected
    fixed = pl.Series("d", [[1.0, 2.0], [3.0, 4.0]], dtype=pl.Array(pl.Float64, 2))
    assert equity.ddm_infinite(fixed, 0.1).to_list() == equity.ddm_infinite(np.array([[1.0, 2.0], [3.0, 4.0]]),
                                                                              0.1).tolist()
    caps = pl.DataFrame({"now": [[1.0, 2.0], [3.0]], "prev": [[1.0], [1.0, 2.0, 3.0]]})
    index = caps.select(equity.index_cap_weighted(100.0, pl.col("now"), pl.col("prev"))).to_series()
    assert index.to_list() == [300.0, 50.0]


RAGGED_DIVIDENDS = [[1.0, 1.1, 1.2], None, [2.0], [], [0.5, None], [3.0, 3.0], [4.0], [1.0, 2.0, 3.0]]


def test_ragged_sensitivities_keep_each_libraries_list_type_and_null_structs(monkeypatch):
    from pykoristar_vectorized import _optional

    def parts(column):
        return pykoristar_vectorized.sensitivities(equity.ddm_multi_period, column, 100.0, 0.05)

    polars = parts(pl.Series("d", RAGGED_DIVIDENDS))
    assert polars.dtype.fields[1] == pl.Field("d_dividends", pl.List(pl.Float64))
    assert polars.is_null().to_list() == [d is None or None in d for d in RAGGED_DIVIDENDS]
    with monkeypatch.context() as without_pyarrow:
        without_pyarrow.setattr(_optional, "installed", lambda name: None)
        assert parts(pl.Series("d", RAGGED_DIVIDENDS)).to_list() == polars.to_list()
    arrow = parts(pa.array(RAGGED_DIVIDENDS))
    assert arrow.type.field("d_dividends").type == pa.list_(pa.float64())
    assert arrow.to_pylist() == polars.to_list()
    pandas = parts(pd.Series(RAGGED_DIVIDENDS, dtype=pd.ArrowDtype(pa.list_(pa.float64()))))
    series = pandas.partials["dividends"]
    assert series.dtype == object and all(isinstance(cell, np.ndarray) or cell is None for cell in series)
    assert [None if cell is None else cell.tolist() for cell in series] == \
        [None if row is None else row["d_dividends"] for row in polars.to_list()]


@pytest.mark.parametrize("dtype", ["Float64", "float64[pyarrow]"])
def test_pandas_columns_beside_plain_series_arrays(dtype):
    prices = np.array([[1.0, 2.0], [3.0, 4.0], [5.0, 6.0]])
    divisors = pd.Series([2.0, None, 4.0], dtype=dtype, index=[7, 8, 9])
    result = equity.index_price_weighted(prices, divisors)
    assert result.index.tolist() == [7, 8, 9] and result.dtype == divisors.dtype
    assert result.isna().tolist() == [False, True, False]
    assert result[7] == 1.5 and result[9] == 2.75
    up, down = options.payoff_binomial_call(pd.Series([120.0, None], dtype=dtype), 90.0, 100.0)
    assert (up.dtype, down.dtype) == (divisors.dtype, divisors.dtype)
    assert up.isna().tolist() == down.isna().tolist() == [False, True] and (up[0], down[0]) == (20.0, 0.0)


# A NaN stays NaN beside a NULL, and integer columns of every width (with NULLs) or beyond 32
# bits: the conformance table's column fronts (tests/test_conformance.py).


@pytest.mark.parametrize(("call", "message"), [
    (lambda: rates.compound_discrete(100.0, 0.05, pl.Series("m", [1.0]), 1.0), "'m' .*Float64"),
    (lambda: rates.compound_discrete(100.0, 0.05, pa.array([1.0]), 1.0), "'m' .*double"),
    (lambda: rates.compound_discrete(100.0, 0.05, pd.Series([1.0], dtype="Float64"), 1.0), "'m' .*Float64"),
    (lambda: rates.compound_discrete(100.0, 0.05, pl.Series("m", [1], dtype=pl.UInt64), 1.0), "'m' .*UInt64"),
    (lambda: equity.market_cap(pl.Series("s", ["1"]), 2.0), "'shares_outstanding' .*String"),
    (lambda: equity.market_cap(1.0, pl.Series("p", [True])), "'price' .*Boolean"),
    (lambda: equity.market_cap(pl.Series("s", [decimal.Decimal("1.5")]), 2.0), "'shares_outstanding' .*Decimal"),
    (lambda: equity.market_cap(pa.array([decimal.Decimal("1.5")]), 2.0), "'shares_outstanding' .*decimal"),
    (lambda: equity.market_cap(pd.Series(["a"], dtype="string"), 2.0), "'shares_outstanding' .*str"),
    (lambda: equity.ddm_infinite(pl.Series("d", [1.0]), 0.05), "'dividends' .*list"),
])
def test_columns_of_the_wrong_type_are_refused_by_parameter_name(call, message):
    with pytest.raises(TypeError, match=message):
        call()


@pytest.mark.parametrize("column", [pl.Series("x", [1.0]), pa.array([1.0]), pd.Series([1.0], dtype="Float64")],
                         ids=["polars", "arrow", "pandas"])
def test_out_is_refused_on_table_columns(column):
    with pytest.raises(TypeError, match="no out= with table columns"):
        equity.market_cap(column, 2.0, where=True, out=np.empty(1))


def test_columns_of_different_lengths_are_refused():
    with pytest.raises(ValueError, match="different lengths: 2, 3"):
        equity.market_cap(pl.Series([1.0, 2.0]), pa.array([1.0, 2.0, 3.0]))


def test_numpy_arrays_and_scalars_mix_with_columns_in_any_position():
    spot = np.array([100.0, 110.0, 90.0])
    result = options.profit_call(spot, pl.Series("K", [100.0, None, 95.0]), 5.0, 0.05, 1.0)
    expected = options.profit_call(spot, np.array([100.0, 0.0, 95.0]), 5.0, 0.05, 1.0)
    assert result.name == "K"
    assert result.to_list() == [expected[0], None, expected[2]]


def test_portfolio_example_values_each_position_as_the_numpy_path_does():
    import importlib.util
    import pathlib

    path = pathlib.Path(__file__).resolve().parents[1] / "examples" / "portfolio.py"
    location = importlib.util.spec_from_file_location("portfolio", path)
    portfolio = importlib.util.module_from_spec(location)
    location.loader.exec_module(portfolio)
    book = portfolio.positions(2_000)
    frame = portfolio.valued(book).collect()
    priced = frame.filter(pl.col("ST").is_not_null())
    calls = priced["kind"].to_numpy() == "call"
    columns = {name: priced[name].to_numpy() for name in ("S0", "ST", "K", "premium", "r", "tau", "quantity")}
    expected = np.where(calls,
                        options.profit_call(columns["ST"], columns["K"], columns["premium"], columns["r"], columns["tau"]),
                        equity.profit_simple(columns["S0"], columns["ST"], columns["r"], columns["tau"]))
    np.testing.assert_array_equal(bits(priced["profit"].to_numpy()), bits(expected * columns["quantity"]))
    assert frame.filter(pl.col("ST").is_null())["profit"].null_count() == len(frame) - len(priced) > 0
    summary = portfolio.per_book(book).collect()
    assert summary["positions"].sum() == 2_000
    assert summary["unpriced"].sum() == len(frame) - len(priced)


def test_numpy_columns_in_an_expression_follow_the_frame():
    frame = pl.DataFrame({"S": [100.0, None, 90.0]})
    strikes = np.array([95.0, 95.0, 80.0])
    result = frame.select(options.payoff_call(pl.col("S"), strikes, where=np.array([True, True, False])))
    assert result.to_series().to_list() == [5.0, None, None]


# ---------------------------------------------------------------------------
# Hostile combinations: each case once gave other numbers than the scalar calls, or an error
# where a value (or a null) was due. The scalar module is the oracle, bit for bit.

def scalar_per_row(name, rows):
    """The scalar function on each row of arguments; None for a row with a None in it."""
    function = getattr(pytest.importorskip("pykoristar").equity, name)
    return [None if any(argument is None for argument in row) else function(*row) for row in rows]


def values(column):
    """A result column as a list of floats and Nones."""
    if isinstance(column, pl.Series):
        return column.to_list()
    if isinstance(column, (pa.Array, pa.ChunkedArray)):
        return column.to_pylist()
    return [None if value is pd.NA else float(value) for value in column.astype(object)]


def assert_same_values(got, expected):
    assert [value is None for value in got] == [value is None for value in expected]
    assert bits(np.array([g for g in got if g is not None], dtype=np.float64)).tolist() == \
        bits(np.array([e for e in expected if e is not None], dtype=np.float64)).tolist()


CAPS = [[110.0, 220.0], [1.0, 2.0, 3.0], None, [55.0]]
BASE = [100.0, 200.0, 300.0]


@pytest.mark.parametrize("make_caps", [lambda: pl.Series("caps", CAPS), lambda: pa.array(CAPS),
                                       lambda: pa.chunked_array([pa.array(CAPS[:2]), pa.array(CAPS[2:])])],
                         ids=["polars", "arrow", "chunked arrow"])
@pytest.mark.parametrize("base", [BASE, np.array(BASE), [200.0], (1.0, 2.0, 3.0, 4.0, 5.0)],
                         ids=["list", "ndarray", "one item", "longer tuple"])
def test_a_plain_series_beside_a_list_column_is_shared_by_every_row(make_caps, base):
    expected = scalar_per_row("index_cap_weighted", [(100.0, caps, list(base)) for caps in CAPS])
    assert_same_values(values(equity.index_cap_weighted(100.0, make_caps(), base)), expected)


@pytest.mark.parametrize("engine", ["in-memory", "streaming"])
def test_a_plain_series_beside_a_list_expression_is_shared_by_every_row(engine):
    frame = pl.LazyFrame({"caps": CAPS, "prev_index": [100.0, 90.0, 80.0, 70.0]})
    got = frame.select(equity.index_cap_weighted(pl.col("prev_index"), pl.col("caps"), np.array(BASE)))
    expected = scalar_per_row("index_cap_weighted", [(p, c, BASE) for p, c in zip([100.0, 90.0, 80.0, 70.0], CAPS)])
    assert_same_values(got.collect(engine=engine).to_series().to_list(), expected)


def test_value_line_rows_of_other_lengths_than_the_shared_series_are_refused_with_the_core_message():
    with pytest.raises(ValueError, match="^prices_now and prices_prev must have the same length$"):
        equity.index_value_line_geo(100.0, pl.Series([[1.0, 2.0], [1.0]]), [1.0, 2.0])


# pandas aligns every Series argument of a ufunc on the union of the indexes, whatever the dtypes.
@pytest.mark.parametrize(("shares", "price"), [
    (pd.Series([1.0, 2.0, 3.0], index=list("abc"), dtype="Float64"),
     pd.Series([10.0, 20.0, 30.0], index=list("cba"), dtype="Float64")),
    (pd.Series([1.0, 2.0, 3.0], index=list("abc"), dtype="Float64"),
     pd.Series([10.0, 20.0, 30.0], index=list("cba"), dtype="float64")),
    (pd.Series([1.0, 2.0, 3.0], index=list("abc"), dtype="float64"),
     pd.Series([10.0, 20.0, 30.0], index=list("cbd"), dtype="float64[pyarrow]")),
    (pd.Series([1.0, 2.0], index=[0, 1], dtype="Float64"), pd.Series([10.0, 20.0], index=[5, 6], dtype="Float64")),
    (pd.Series([1, None, 3], index=[3, 1, 2], dtype="Int64"), pd.Series([1.5, np.nan, 2.5], index=[1, 2, 3])),
], ids=["reordered", "mixed dtypes", "arrow backed, one label apart", "disjoint", "Int64 beside NaN"])
def test_pandas_series_align_on_the_index_as_pandas_does(shares, price):
    result = equity.market_cap(shares, price)
    index = shares.align(price, join="outer")[0].index  # pandas' own alignment

    def at(series, label):  # None for a missing label or a null; NaN stays a value
        return None if label not in series.index or series[label] is pd.NA else float(series[label])

    assert result.index.tolist() == index.tolist()
    assert_same_values(values(result), scalar_per_row("market_cap", [(at(shares, i), at(price, i)) for i in index]))


def test_pandas_three_series_align_on_the_union_and_a_null_is_never_computed():
    D1 = pd.Series([2.0, None], dtype="Float64")
    result = equity.ddm_gordon_growth(D1, pd.Series([0.1, 0.1]), pd.Series([0.05, 0.2]))
    assert values(result) == [2.0 / (0.1 - 0.05), None]
    # label 5: g = 0.2 >= r would be refused, but D1 is missing there; label 6 has no D1 either
    shifted = equity.ddm_gordon_growth(pd.Series([2.0], index=[6], dtype="Float64"),
                                       pd.Series([0.1, 0.1], index=[5, 6]), pd.Series([0.05, 0.2], index=[6, 5]))
    assert shifted.index.tolist() == [5, 6] and values(shifted) == [None, 2.0 / (0.1 - 0.05)]


@pytest.mark.parametrize("engine", ["in-memory", "streaming"])
@pytest.mark.parametrize("use", ["filter", "sort", "with_columns", "group_by", "over"])
def test_a_lazy_filter_protects_every_later_use_of_a_guarded_function(engine, use):
    frame = pl.LazyFrame({"book": ["a", "b", "a", "b"], "D1": [2.0, 1.0, 3.0, 4.0],
                          "r": [0.1, 0.1, 0.1, 0.1], "g": [0.05, 0.2, 0.01, 0.1]})
    gordon = equity.ddm_gordon_growth(pl.col("D1"), pl.col("r"), pl.col("g"))
    kept = frame.filter(pl.col("g") < pl.col("r"))
    query = {"filter": kept.filter(gordon > 35).select("D1"),
             "sort": kept.sort("D1", descending=True).select(gordon),
             "with_columns": kept.with_columns(value=gordon).select("value"),
             "group_by": kept.group_by("book", maintain_order=True).agg(gordon.sum()).select("D1"),
             "over": kept.select(gordon.sum().over("book"))}[use]
    got = query.collect(engine=engine).to_series().to_list()
    first, third = scalar_per_row("ddm_gordon_growth", [(2.0, 0.1, 0.05), (3.0, 0.1, 0.01)])
    assert got == {"filter": [2.0], "sort": [third, first], "with_columns": [first, third],
                   "group_by": [first + third], "over": [first + third] * 2}[use]


@pytest.mark.parametrize("make", [
    lambda v: pa.array(v, type=pa.int64()),
    lambda v: pa.chunked_array([pa.array(v, type=pa.int64())]),
    lambda v: pd.Series(v, dtype="int64[pyarrow]"),
    lambda v: pd.Series(v, dtype="Int64"),
    lambda v: pl.Series(v, dtype=pl.Int64),
], ids=["arrow", "chunked arrow", "pandas int64[pyarrow]", "pandas Int64", "polars"])
def test_integers_beyond_2_53_convert_to_the_nearest_double_as_numpy_does(make):
    integers = [10**16 + 1, 2**53 + 1, -(2**63), 7]
    expected = equity.market_cap(np.array(integers, dtype=np.int64), 2.0)
    assert_same_values(values(equity.market_cap(make(integers), 2.0)), expected.tolist())


def test_unsigned_integers_beyond_2_63_convert_as_numpy_does_and_m_stays_exact():
    unsigned = [2**63 + 2**11 + 1, 2**64 - 1, 3]
    expected = equity.market_cap(np.array(unsigned, dtype=np.uint64), 1.0).tolist()
    assert_same_values(values(equity.market_cap(pa.array(unsigned, type=pa.uint64()), 1.0)), expected)
    assert_same_values(values(equity.market_cap(pd.Series(unsigned, dtype="uint64[pyarrow]"), 1.0)), expected)
    with pytest.raises(ValueError, match="^m must fit in a 32-bit signed int$"):
        rates.compound_discrete(1.0, 0.05, pa.array([2**40], type=pa.int64()), 1.0)


@pytest.mark.parametrize("column", [lambda: pl.Series("x", [None, None]), lambda: pa.nulls(2),
                                    lambda: pa.chunked_array([pa.nulls(2)]), lambda: pd.Series(pa.nulls(2).to_pandas(
                                        types_mapper=pd.ArrowDtype))],
                         ids=["polars", "arrow", "chunked arrow", "pandas"])
def test_null_typed_columns_give_all_null_results(column):
    for result in (equity.market_cap(column(), 2.0), rates.compound_discrete(1.0, 0.05, column(), 1.0),
                   equity.ddm_infinite(column(), 0.05)):
        assert values(result) == [None, None]
    assert str(getattr(equity.market_cap(column(), 2.0), "dtype", None)) in ("Float64", "double[pyarrow]", "None")


@pytest.mark.parametrize("engine", ["in-memory", "streaming"])
def test_null_literals_and_table_columns_inside_expressions_follow_the_batches(engine):
    n = 250_000  # several streaming morsels
    frame = pl.LazyFrame({"S": np.arange(n, dtype=np.float64)})
    strikes = np.full(n, 10.0)
    for other in (pa.array(strikes), pa.chunked_array([strikes[: n // 3], strikes[n // 3:]]), pd.Series(strikes)):
        got = frame.select(options.payoff_call(pl.col("S"), other)).collect(engine=engine).to_series()
        np.testing.assert_array_equal(got.to_numpy(), options.payoff_call(np.arange(n, dtype=np.float64), 10.0))
    nulls = frame.select(options.payoff_call(pl.col("S"), pl.lit(None))).collect(engine=engine).to_series()
    assert nulls.dtype == pl.Float64 and nulls.null_count() == n


def test_pandas_results_are_writable():
    for result in (equity.market_cap(2.0, 3.0, where=pd.Series([True, True], dtype="boolean")),
                   equity.market_cap(2.0, 3.0, where=pd.Series([True, False], dtype="boolean")),
                   equity.market_cap(pd.Series([1.0, None], dtype="Float64"), 3.0),
                   options.payoff_binomial_call(pd.Series([120.0, None], dtype="Float64"), 90.0, 100.0)[0]):
        result.iloc[0] = 5.0
        assert result.iloc[0] == 5.0


@pytest.mark.parametrize("m", [np.array([1.5]), 1.5, [12.0], np.float32(2.0), np.array([12], dtype=np.uint64)],
                         ids=["float array", "float", "float list", "float32 scalar", "uint64 array"])
def test_m_refuses_values_that_are_not_int64_naming_m_and_the_dtype(m):
    with pytest.raises(TypeError, match=r"^compound_discrete\(\) argument 'm' takes integers .*, not \w+ values$"):
        rates.compound_discrete(100.0, 0.05, m, 1.0)


@pytest.mark.parametrize("make", [pa.array, lambda v: pa.chunked_array([pa.array(v)]),
                                  lambda v: pa.array(np.concatenate([[9.0], v]))[1:]],
                         ids=["array", "one chunk", "sliced"])
def test_null_free_arrow_columns_keep_their_kind_and_the_numpy_bits(make):
    rng = np.random.default_rng(5)
    spot, strike = rng.uniform(50.0, 150.0, 300), rng.uniform(50.0, 150.0, 300)
    kind = type(make(spot))
    result = equity.market_cap(make(spot), make(strike))
    assert type(result) is kind
    assert bits(read(result)[0]).tolist() == bits(equity.market_cap(spot, strike)).tolist()
    up, down = options.payoff_binomial_call(make(spot), 100.0, make(strike))
    assert type(up) is type(down) is kind
    assert bits(read(up)[0]).tolist() == bits(options.payoff_binomial_call(spot, 100.0, strike)[0]).tolist()
    flags = options.check_put_call_parity(make(spot), make(strike), 100.0, 100.0, 0.05, 1.0)
    assert isinstance(flags, pa.ChunkedArray) == (kind is pa.ChunkedArray) and flags.type == pa.bool_()


# ---------------------------------------------------------------------------
# errors="coerce": a refused row null, as pd.to_numeric(errors="coerce") makes an unparsable one.
# Every function on every kind of column is the conformance table's; here is the keyword's own.

@pytest.mark.parametrize("make", [lambda v: pl.Series("g", v), pa.array, lambda v: pa.chunked_array([pa.array(v)]),
                                  lambda v: pd.Series(v, dtype="Float64")], ids=["polars", "arrow", "chunked", "pandas"])
def test_coerce_nulls_a_refused_row_and_raise_stays_the_default(make):
    g = make([0.01, 0.07, None, 0.03])
    with pytest.raises(ValueError, match="g must be less than r"):
        equity.ddm_gordon_growth(1.0, 0.05, g)
    values, nulls = read(equity.ddm_gordon_growth(1.0, 0.05, g, errors="coerce"))
    assert nulls.tolist() == [False, True, True, False]
    expected = equity.ddm_gordon_growth(1.0, 0.05, np.array([0.01, 0.03]))
    np.testing.assert_array_equal(bits(values[~nulls]), bits(expected))


@pytest.mark.parametrize("engine", ["in-memory", "streaming"])
def test_coerce_in_a_polars_expression_and_its_sensitivities_give_null_rows_not_rows_of_nulls(engine):
    frame = pl.LazyFrame({"g": [0.01, 0.07, None]})
    value = equity.ddm_gordon_growth(1.0, 0.05, pl.col("g"), errors="coerce").alias("v")
    parts = pykoristar_vectorized.sensitivities(equity.ddm_gordon_growth, 1.0, 0.05, pl.col("g"),
                                                errors="coerce").alias("s")
    result = frame.select(value, parts, pl.col("g")).collect(engine=engine)
    assert result["v"].is_null().to_list() == [False, True, True]
    assert result["s"].is_null().to_list() == [False, True, True]  # a null struct
    assert result["s"][0]["value"] == result["v"][0]


def test_coerce_covers_every_refusal_kind_integers_paired_series_and_a_python_int():
    m = pl.Series([12, 2**31, None, -(2**31) - 1], dtype=pl.Int64)
    assert rates.compound_discrete(100, 0.05, m, 2, errors="coerce").is_null().to_list() == [False, True, True, True]
    # a Python int beyond int64 beside columns: every row refused
    assert rates.compound_discrete(pl.Series([1.0, 2.0]), 0.05, 2**70, 2, errors="coerce").null_count() == 2
    prices = pa.array([[1.0, 2.0], [1.0]])
    assert equity.index_value_line_geo(100, prices, pa.array([[1.0, 3.0], [1.0, 3.0]]), errors="coerce") \
        .is_null().to_pylist() == [False, True]


def test_coerce_of_a_function_that_never_refuses_is_the_raise_result():
    shares = pa.array([1.0, None, 3.0])
    assert equity.market_cap(shares, 2.0, errors="coerce").equals(equity.market_cap(shares, 2.0))


@pytest.mark.parametrize("call", [
    lambda: equity.ddm_gordon_growth(1.0, 0.05, np.array([0.07]), errors="coerce"),
    lambda: equity.ddm_gordon_growth(1.0, 0.05, 0.07, errors="coerce"),
    lambda: pykoristar_vectorized.sensitivities(equity.ddm_gordon_growth, 1.0, 0.05, np.array([0.01]), errors="coerce"),
], ids=["array", "scalar", "sensitivities"])
def test_coerce_on_numpy_is_a_type_error_naming_where(call):
    with pytest.raises(TypeError, match="errors='coerce' takes table columns .* where="):
        call()


@pytest.mark.parametrize("errors", ["ignore", None, "Coerce", True])
def test_errors_of_another_value_names_the_choices(errors):
    with pytest.raises(ValueError, match="errors must be 'raise' or 'coerce'"):
        equity.ddm_gordon_growth(1.0, 0.05, pl.Series([0.01]), errors=errors)
    with pytest.raises(ValueError, match="errors must be 'raise' or 'coerce'"):
        equity.market_cap(1.0, 2.0, errors=errors)
    with pytest.raises(ValueError, match="errors must be 'raise' or 'coerce'"):
        pykoristar_vectorized.sensitivities(equity.market_cap, 1.0, 2.0, errors=errors)


def test_acceptance_is_decided_in_one_place_for_every_caller(monkeypatch):
    from pykoristar_vectorized import _acceptance, _columns

    seen = []

    def accepted(function, arguments):
        seen.append(function.name)
        return np.array([True, False])

    monkeypatch.setattr(_columns, "accepted_in", accepted)
    assert equity.market_cap(pa.array([1.0, 2.0]), 2.0, errors="coerce").to_pylist() == [2.0, None]
    assert seen == ["market_cap"]
    assert _acceptance.accepted_in.__module__ == "pykoristar_vectorized._acceptance"
