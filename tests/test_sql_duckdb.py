"""The 33 functions in DuckDB against the scalar module: every function on generated rows with NULLs,
the SQL types, defaults and named arguments, the refusals, and a parquet file of 10^7 rows."""

import numpy as np
import pytest

from pykoristar_vectorized import equity
from registry import FUNCTIONS
from vectorized_registry import bits

duckdb = pytest.importorskip("duckdb")
pa = pytest.importorskip("pyarrow")
from pykoristar_vectorized import duckdb as koristar_duckdb  # noqa: E402
from sql_rows import assert_rows, generated, ids, parts_of  # noqa: E402


@pytest.fixture(scope="module")
def con():
    connection = duckdb.connect()
    koristar_duckdb.register(connection)
    yield connection
    connection.close()


@pytest.mark.parametrize("function", FUNCTIONS, ids=ids)
def test_duckdb_gives_the_scalar_bits_and_keeps_nulls(con, function):
    columns, expected = generated(function)
    names = [f"a{i}" for i in range(len(columns))]
    con.register("arguments", pa.table(dict(zip(names, columns))))
    try:
        result = con.sql(f"SELECT {function.name}({', '.join(names)}) AS v FROM arguments").to_arrow_table()["v"]
    finally:
        con.unregister("arguments")
    for got, want in zip(parts_of(result, function), expected, strict=True):
        assert_rows(got, want, function)


@pytest.mark.parametrize(("query", "expected"), [
    ("SELECT market_cap(10, 2.5)", 25.0),                                   # INTEGER and DECIMAL
    ("SELECT market_cap(1::TINYINT, 2::HUGEINT)", 2.0),
    ("SELECT market_cap(NULL, 2.0)", None),                                  # a bare NULL
    ("SELECT compound_discrete(100, 0.05, 12::UTINYINT, 2)", 110.49413355583269),
    ("SELECT ddm_infinite([1, 2]::INTEGER[2], 0.05)", 2.766439909297052),   # a fixed-size array
    ("SELECT index_cap_weighted(100, [110, 220], [100.0, 200, 300])", 55.00000000000001),
    ("SELECT price_binomial_one_period(100, 0.5, 40, 0.05)", 8.0),          # tau defaults to 1.0
    ("SELECT roll_back_cont(100, tau := 1, r := 0.05)", 95.1229424500714),
    ("SELECT check_put_call_parity(3.0, 5.0, 100.0, 100.0, 0.0, 1.0, D := 2.0)", True),
    ("SELECT check_put_call_parity(5 + 100 * exp(-0.02) - 100 * exp(-0.05), 5, 100, 100, 0.05, 1, q := 0.02)", True),
    ("SELECT check_put_call_parity(5, 5, 100, 100, 0.05, 1, q := 0.0)", False),
    ("SELECT payoff_binomial_call(120, 90, 100)", {"up": 20.0, "down": 0.0}),
    ("SELECT payoff_binomial_call(NULL, 90, 100)", None),
    ("SELECT isnan(market_cap('NaN'::DOUBLE, 1))", True),                    # NaN stays a value
])
def test_duckdb_types_defaults_and_named_arguments(con, query, expected):
    assert con.sql(query).fetchall() == [(expected,)]


def test_duckdb_result_types(con):
    types = con.sql("SELECT market_cap(1, 2) a, check_put_call_parity(1, 1, 1, 1, 0, 1) b, "
                    "payoff_binomial_call(1, 2, 3) c").types
    assert [str(t) for t in types] == ["DOUBLE", "BOOLEAN", "STRUCT(up DOUBLE, down DOUBLE)"]


@pytest.mark.parametrize(("query", "message"), [
    ("SELECT ddm_gordon_growth(1, 0.05, 0.06)", "g must be less than r"),
    ("SELECT compound_discrete(100, 0.05, 2147483648, 2)", "m must fit in a 32-bit signed int"),
    ("SELECT index_value_line_geo(100, [1.0], [1.0, 2.0])", "prices_now and prices_prev must have the same length"),
    # one refused row among many fails the query: never a silent NULL for the whole batch
    ("SELECT ddm_gordon_growth(1, 0.05, CASE WHEN i = 1500 THEN 0.06 ELSE 0.01 END) FROM range(3000) t(i)",
     "g must be less than r"),
])
def test_duckdb_refusals_fail_the_query_with_the_core_message(con, query, message):
    with pytest.raises(duckdb.InvalidInputException, match=f"ValueError: {message}"):
        con.sql(query).fetchall()


def test_duckdb_refuses_a_float_m_and_a_prefix_that_is_not_an_identifier(con):
    with pytest.raises(duckdb.BinderException):
        con.sql("SELECT compound_discrete(100, 0.05, 1.5, 2)").fetchall()
    for prefix in ("ks; DROP TABLE x", "1ks_", "ks-", 7):
        with pytest.raises(ValueError, match="prefix"):
            koristar_duckdb.register(duckdb.connect(), prefix=prefix)


def test_duckdb_prefix_and_registering_again():
    connection = duckdb.connect()
    koristar_duckdb.register(connection, prefix="ks_")
    koristar_duckdb.register(connection, prefix="ks_")
    assert connection.sql("SELECT ks_market_cap(2, 3)").fetchall() == [(6.0,)]
    with pytest.raises(duckdb.CatalogException):
        connection.sql("SELECT market_cap(2, 3)").fetchall()


def test_duckdb_on_a_parquet_file_of_ten_million_rows(tmp_path, con):
    path = tmp_path / "positions.parquet"
    con.execute(f"COPY (SELECT 50 + i % 1000 / 10 AS S0, 60 + i % 997 / 10 AS ST, i % 89 / 1000 AS r, "
                f"i % 7 / 4 AS tau FROM range(10000000) t(i)) TO '{path}' (FORMAT parquet)")
    frame = con.sql(f"SELECT S0, ST, r, tau, profit_simple(S0, ST, r, tau) AS p FROM '{path}'").to_arrow_table()
    assert frame.num_rows == 10_000_000
    columns = [frame[name].to_numpy() for name in ("S0", "ST", "r", "tau")]
    np.testing.assert_array_equal(bits(frame["p"].to_numpy()), bits(equity.profit_simple(*columns)))


def test_sql_example_answers_with_the_array_functions_figures(tmp_path):
    import importlib.util
    import pathlib

    import pyarrow.parquet as pq

    path = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sql.py"
    location = importlib.util.spec_from_file_location("sql_example", path)
    example = importlib.util.module_from_spec(location)
    location.loader.exec_module(example)
    positions = tmp_path / "positions.parquet"
    example.write_positions(positions, 20_000)
    connection = duckdb.connect()
    koristar_duckdb.register(connection)
    rows = {book: (count, unpriced, profit) for book, count, unpriced, profit, _ in
            connection.execute(example.QUERY, [str(positions)]).fetchall()}

    table = pq.read_table(positions)
    column = {name: table[name].to_numpy(zero_copy_only=False) for name in table.column_names}
    from pykoristar_vectorized import options
    profit = column["quantity"] * np.where(
        column["kind"] == "call",
        options.profit_call(column["ST"], column["K"], column["premium"], column["r"], column["tau"]),
        equity.profit_simple(column["S0"], column["ST"], column["r"], column["tau"]))
    priced = table["ST"].is_valid().to_numpy(zero_copy_only=False)  # a NULL price is no NaN: no profit at all
    for book in example.BOOKS:
        chosen = column["book"] == book
        count, unpriced, total = rows[book]
        assert (count, unpriced) == (chosen.sum(), (chosen & ~priced).sum())
        assert total == pytest.approx(profit[chosen & priced].sum(), rel=1e-12)
