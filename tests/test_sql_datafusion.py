"""Every function in DataFusion against the scalar module: generated rows with NULLs and special
values, the SQL types, refusals naming the function, NULL rows never computed, registration."""

import pytest

import pykoristar

datafusion = pytest.importorskip("datafusion")
pa = pytest.importorskip("pyarrow")
from pykoristar_vectorized import datafusion as koristar_datafusion  # noqa: E402


@pytest.fixture(scope="module")
def ctx():
    context = datafusion.SessionContext()
    koristar_datafusion.register(context)
    return context


def query(ctx, sql):
    return ctx.sql(sql).to_pylist()[0].popitem()[1]


@pytest.mark.parametrize(("sql", "expected"), [
    ("SELECT market_cap(10, 2.5)", 25.0),
    ("SELECT market_cap(CAST(1 AS TINYINT), CAST(2 AS INT UNSIGNED))", 2.0),
    ("SELECT market_cap(CAST(2 AS FLOAT), CAST(2.5 AS DECIMAL(10, 4)))", 5.0),
    ("SELECT market_cap(NULL, 2.0)", None),
    ("SELECT compound_discrete(100, 0.05, CAST(12 AS SMALLINT), 2)", 110.49413355583269),
    ("SELECT compound_discrete(100, 0.05, NULL, 2)", None),
    ("SELECT ddm_infinite([1, 2], 0.05)", 2.766439909297052),
    ("SELECT ddm_infinite(make_array(), 0.05)", 0.0),
    ("SELECT index_cap_weighted(100, [110, 220], [100.0, 200, 300], 0.0)", 55.00000000000001),
    ("SELECT check_put_call_parity(3.0, 5.0, 100.0, 100.0, 0.0, 1.0, 2.0, CAST('NaN' AS DOUBLE), 1e-8)", True),
    ("SELECT payoff_binomial_call(120, 90, 100)", {"up": 20.0, "down": 0.0}),
    ("SELECT payoff_binomial_call(NULL, 90, 100)", None),
    ("SELECT isnan(market_cap(CAST('NaN' AS DOUBLE), 1))", True),
    ("SELECT ddm_gordon_growth(1, 0.05, CASE WHEN 0.06 < 0.05 THEN 0.06 END)", None),  # a NULL keeps the guard
])
def test_datafusion_types_and_nulls(ctx, sql, expected):
    assert query(ctx, sql) == expected


@pytest.mark.parametrize(("sql", "message"), [
    ("SELECT ddm_gordon_growth(1, 0.05, 0.06)", "ddm_gordon_growth: g must be less than r"),
    ("SELECT compound_discrete(100, 0.05, 2147483648, 2)", "compound_discrete: m must fit in a 32-bit signed int"),
    ("SELECT index_value_line_arith(100, [1.0], [1.0, 2.0])",
     "index_value_line_arith: prices_now and prices_prev must have the same length"),
    ("SELECT compound_discrete(100, 0.05, 1.5, 2)", "'compound_discrete'"),  # the planner: no float m
])
def test_datafusion_refusals_name_the_function(ctx, sql, message):
    with pytest.raises(Exception, match=message):
        ctx.sql(sql).collect()


def test_datafusion_nulls_in_other_columns_keep_refused_rows_from_the_core(ctx):
    ctx.register_record_batches("gs", [[pa.record_batch({"g": [0.01, 0.07], "r": [0.05, None]})]])
    try:
        rows = ctx.sql("SELECT ddm_gordon_growth(1, r, g) AS v FROM gs").to_pylist()
        filtered = ctx.sql("SELECT ddm_gordon_growth(1, 0.05, g) AS v FROM gs WHERE g < 0.05").to_pylist()
        chosen = ctx.sql("SELECT CASE WHEN g < 0.05 THEN ddm_gordon_growth(1, 0.05, g) END AS v FROM gs").to_pylist()
    finally:
        ctx.deregister_table("gs")
    assert rows == [{"v": pykoristar.equity.ddm_gordon_growth(1.0, 0.05, 0.01)}, {"v": None}]
    assert filtered == rows[:1]
    assert chosen == rows


def test_datafusion_prefix_and_registering_again():
    context = datafusion.SessionContext()
    koristar_datafusion.register(context, prefix="ks_")
    koristar_datafusion.register(context, prefix="ks_")  # harmless, as in DuckDB and Spark
    koristar_datafusion.register(context)
    assert query(context, "SELECT ks_market_cap(2, 3) + market_cap(1, 1)") == 7.0
    for prefix in ("x; DROP", "KS_"):  # unquoted, DataFusion would look KS_market_cap up as ks_market_cap
        with pytest.raises(ValueError, match="prefix"):
            koristar_datafusion.register(context, prefix=prefix)


@pytest.mark.parametrize("information_schema", [True, False])
def test_datafusion_refuses_a_clash_however_the_context_is_configured(information_schema):
    config = datafusion.SessionConfig().with_information_schema(information_schema)
    context = datafusion.SessionContext(config)
    context.register_udf(datafusion.udf(lambda a, b: pa.array([-1.0] * len(a)), [pa.float64(), pa.float64()],
                                        pa.float64(), "immutable", "market_cap"))
    with pytest.raises(ValueError, match="'market_cap'"):
        koristar_datafusion.register(context)
    assert query(context, "SELECT market_cap(2, 3)") == -1.0  # the user's, untouched
    assert "ddm_infinite" not in context.udfs()  # nothing registered


def test_datafusion_wide_decimals_arrive_cast_by_the_engine_and_the_documented_idiom_gives_the_scalar_bits():
    import decimal
    import random

    context = datafusion.SessionContext()
    koristar_datafusion.register(context)
    rng = random.Random(5)
    decimals = [decimal.Decimal(rng.randrange(10**17, 10**18)).scaleb(-6) for _ in range(2000)]
    context.register_record_batches("d", [[pa.record_batch({"x": pa.array(decimals, pa.decimal128(18, 6))})]])
    expected = [pykoristar.equity.market_cap(float(d), 1.0) for d in decimals]
    cast = context.sql("SELECT market_cap(CAST(CAST(x AS VARCHAR) AS DOUBLE), 1.0) AS v FROM d").to_pydict()["v"]
    assert cast == expected
    engine = context.sql("SELECT market_cap(x, 1.0) AS v FROM d").to_pydict()["v"]
    # DataFusion's own cast of a DECIMAL(18, 6): what the manual warns of (if it is ever
    # correctly rounded, the warning and the idiom can go)
    assert engine != expected


def test_datafusion_try_gives_null_for_a_refused_row_and_the_bits_elsewhere(ctx):
    ctx.register_record_batches("tg", [[pa.record_batch({"g": [0.01, 0.07, None], "p": [[1.0], [1.0, 2.0], [1.0]]})]])
    try:
        rows = ctx.sql("SELECT try_ddm_gordon_growth(1, 0.05, g) AS v, try_index_value_line_arith(100, [1.0], p) AS w, "
                       "try_ddm_gordon_growth_sensitivities(1, 0.05, g) AS s, try_market_cap(2, 3) AS x FROM tg").to_pylist()
    finally:
        ctx.deregister_table("tg")
    gordon = pykoristar.equity.ddm_gordon_growth(1.0, 0.05, 0.01)
    assert [(r["v"], r["w"], r["x"]) for r in rows] == [(gordon, 100.0, 6.0), (None, None, 6.0), (None, 100.0, 6.0)]
    assert rows[0]["s"]["value"] == gordon and rows[1]["s"] is None and rows[2]["s"] is None  # a NULL struct
    with pytest.raises(Exception, match="ddm_gordon_growth: g must be less than r"):
        ctx.sql("SELECT ddm_gordon_growth(1, 0.05, 0.06)").collect()  # loud stays the default


def test_datafusion_a_user_s_try_name_is_a_clash():
    context = datafusion.SessionContext()
    context.register_udf(datafusion.udf(lambda a, b: pa.array([-1.0] * len(a)), [pa.float64(), pa.float64()],
                                        pa.float64(), "immutable", "try_market_cap"))
    with pytest.raises(ValueError, match="'try_market_cap'"):
        koristar_datafusion.register(context)
    assert query(context, "SELECT try_market_cap(2, 3)") == -1.0
