"""Every function in DuckDB against the scalar module: every function on generated rows with NULLs,
the SQL types, defaults and named arguments, the refusals, connections and cursors, registration
that never clobbers, and a parquet file of 10^7 rows."""

import re

import numpy as np
import pytest

import pykoristar
from pykoristar_vectorized import equity
from vectorized_registry import bits

duckdb = pytest.importorskip("duckdb")
pa = pytest.importorskip("pyarrow")
from pykoristar_vectorized import duckdb as koristar_duckdb  # noqa: E402


ENGINES = ["arrow", "native"]


def open_connection(engine, database=":memory:"):
    """A connection to `database` that allows the engine (the functions not yet registered)."""
    return duckdb.connect(database, config={"allow_unsigned_extensions": True} if engine == "native" else {})


@pytest.fixture(scope="module", params=ENGINES)
def con(request):
    connection = open_connection(request.param)
    assert koristar_duckdb.register(connection) == request.param
    yield connection
    connection.close()


def checks_types_when_bound(connection):
    """Whether the connection's macros refuse a type when DuckDB binds the query: the native engine
    always, the Arrow engine where DuckDB's CREATE MACRO leaves struct_extract's key to the query
    (not DuckDB 2.0.0, whose Arrow engine refuses a type with error() when the row runs, so that
    its TRY() refuses the macros as volatile: try_<name> is the way there)."""
    (definition,), = connection.sql("SELECT macro_definition FROM duckdb_functions() "
                                    "WHERE function_name = 'market_cap' AND database_name = 'temp'").fetchall()
    return "error(" not in definition.replace('"error"(', "error(")


def type_refusal(connection):
    return duckdb.BinderException if checks_types_when_bound(connection) else duckdb.InvalidInputException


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
    ("SELECT ddm_gordon_growth(1, 0.05, 0.06)", "Error: (ValueError: )?ddm_gordon_growth: g must be less than r"),
    ("SELECT compound_discrete(100, 0.05, 2147483648, 2)", "compound_discrete: m must fit in a 32-bit signed int"),
    ("SELECT index_value_line_geo(100, [1.0], [1.0, 2.0])",
     "index_value_line_geo: prices_now and prices_prev must have the same length"),
    ("SELECT index_value_line_arith(100, [1.0], [1.0, 2.0])",
     "index_value_line_arith: prices_now and prices_prev must have the same length"),
    # one refused row among many fails the query: never a silent NULL for the whole batch
    ("SELECT ddm_gordon_growth(1, 0.05, CASE WHEN i = 1500 THEN 0.06 ELSE 0.01 END) FROM range(3000) t(i)",
     "ddm_gordon_growth: g must be less than r"),
])
def test_duckdb_refusals_fail_the_query_naming_the_function(con, query, message):
    with pytest.raises(duckdb.InvalidInputException, match=message):
        con.sql(query).fetchall()


INTEGER_TYPES = ["TINYINT", "SMALLINT", "INTEGER", "BIGINT", "UTINYINT", "USMALLINT", "UINTEGER", "UBIGINT",
                 "HUGEINT", "UHUGEINT", "VARINT"]


@pytest.mark.parametrize("sql_type", INTEGER_TYPES)
def test_duckdb_takes_m_of_every_integer_type_within_32_bits(con, sql_type):
    assert con.sql(f"SELECT compound_discrete(100, 0.05, 12::{sql_type}, 2)").fetchall() == [(110.49413355583269,)]
    assert con.sql(f"SELECT compound_discrete(100, 0.05, NULL::{sql_type}, 2)").fetchall() == [(None,)]
    if sql_type not in ("TINYINT", "SMALLINT", "INTEGER", "UTINYINT", "USMALLINT"):
        with pytest.raises(duckdb.InvalidInputException, match="compound_discrete: m must fit in a 32-bit signed int"):
            con.sql(f"SELECT compound_discrete(100, 0.05, 2147483648::{sql_type}, 2)").fetchall()


@pytest.mark.parametrize("m", ["1.5", "12.0::DOUBLE", "12::FLOAT", "'12'", "12::DECIMAL(4, 1)"])
def test_duckdb_refuses_an_m_that_is_no_integer_naming_m(con, m):
    with pytest.raises(type_refusal(con), match="compound_discrete: m takes an integer, not "):
        con.sql(f"SELECT compound_discrete(100, 0.05, {m}, 2)").fetchall()


def test_duckdb_refuses_a_prefix_that_is_not_an_identifier():
    for prefix in ("ks; DROP TABLE x", "1ks_", "ks-", 7):
        with pytest.raises(ValueError, match="prefix"):
            koristar_duckdb.register(duckdb.connect(), prefix=prefix)


GUARDED = [(pykoristar.equity.ddm_gordon_growth(1.0, 0.05, 0.01),), (pykoristar.equity.ddm_gordon_growth(1.0, 0.05, 0.03),)]
GUARD_IDIOMS = {  # each keeps the row with g = 0.07, which the core refuses, away from it
    "WHERE": ("SELECT ddm_gordon_growth(1, 0.05, g) FROM gs WHERE g < 0.05 ORDER BY g", GUARDED),
    "CASE": ("SELECT CASE WHEN g < 0.05 THEN ddm_gordon_growth(1, 0.05, g) END FROM gs ORDER BY g", GUARDED + [(None,)]),
    "IF": ("SELECT IF(g < 0.05, ddm_gordon_growth(1, 0.05, g), NULL) FROM gs ORDER BY g", GUARDED + [(None,)]),
    "NULL argument": ("SELECT ddm_gordon_growth(1, 0.05, CASE WHEN g < 0.05 THEN g END) FROM gs ORDER BY g",
                      GUARDED + [(None,)]),
}


@pytest.mark.parametrize(("query", "expected"), GUARD_IDIOMS.values(), ids=GUARD_IDIOMS)
def test_duckdb_guard_idioms_keep_refused_rows_from_the_core(con, query, expected):
    con.execute("CREATE OR REPLACE TEMP TABLE gs AS SELECT * FROM (VALUES (0.01), (0.03), (0.07)) t(g)")
    assert con.sql(query).fetchall() == expected


def test_duckdb_prefix_and_registering_again():
    connection = duckdb.connect()
    koristar_duckdb.register(connection, prefix="ks_")
    koristar_duckdb.register(connection, prefix="ks_")
    assert connection.sql("SELECT ks_market_cap(2, 3)").fetchall() == [(6.0,)]
    with pytest.raises(duckdb.CatalogException):
        connection.sql("SELECT market_cap(2, 3)").fetchall()


def test_duckdb_on_a_parquet_file_of_many_row_groups(tmp_path, con):
    # 2,000,000 rows: 17 row groups, read by every thread of DuckDB, each in many batches.
    path = tmp_path / "positions.parquet"
    con.execute(f"COPY (SELECT 50 + i % 1000 / 10 AS S0, 60 + i % 997 / 10 AS ST, i % 89 / 1000 AS r, "
                f"i % 7 / 4 AS tau FROM range(2000000) t(i)) TO '{path}' (FORMAT parquet)")
    assert con.sql(f"SELECT count(DISTINCT row_group_id) FROM parquet_metadata('{path}')").fetchall()[0][0] > 10
    frame = con.sql(f"SELECT S0, ST, r, tau, profit_simple(S0, ST, r, tau) AS p FROM '{path}'").to_arrow_table()
    assert frame.num_rows == 2_000_000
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


# --- Connections, cursors and registration --------------------------------------------------------

def connections(kind, tmp_path, engine):
    """Two handles on one database: the one registered first and another."""
    if kind == "cursor":
        first = open_connection(engine)
        return first, first.cursor()
    if kind == "file":
        path = str(tmp_path / "shared.duckdb")
        return open_connection(engine, path), open_connection(engine, path)
    name = f":memory:{tmp_path.name}"
    return open_connection(engine, name), open_connection(engine, name)


@pytest.mark.parametrize("engine", ENGINES)
@pytest.mark.parametrize("kind", ["cursor", "file", "named memory"])
def test_duckdb_every_connection_of_one_database_registers_and_queries(kind, engine, tmp_path):
    first, second = connections(kind, tmp_path, engine)
    assert koristar_duckdb.register(first) == engine
    assert koristar_duckdb.register(second) == engine  # the functions are in the shared catalogue already
    koristar_duckdb.register(second, prefix="ks_")
    for handle in (first, second):
        assert handle.sql("SELECT market_cap(2, 3)").fetchall() == [(6.0,)]
    assert second.sql("SELECT ks_ddm_gordon_growth(1, 0.05, 0.01)").fetchall() == [(25.0,)]
    if kind == "cursor":
        return  # closing a connection closes its cursors
    first.close()  # the other connection's functions go on working
    assert second.sql("SELECT profit_call(110, 100, 5, 0.05, 1), market_cap(2, 3)").fetchall() == [
        (4.743644518119879, 6.0)]


def test_duckdb_no_crash_when_the_registering_connection_closes(run_python, tmp_path):
    result = run_python(f"""
        import gc, duckdb
        from pykoristar_vectorized import duckdb as koristar_duckdb
        a = duckdb.connect({str(tmp_path / "x.duckdb")!r})
        b = duckdb.connect({str(tmp_path / "x.duckdb")!r})
        koristar_duckdb.register(a)
        a.close()
        gc.collect()
        print(b.sql("SELECT _pykoristar_market_cap(2, 3)").fetchall())
        koristar_duckdb.register(b)
        print(b.sql("SELECT market_cap(2, 3)").fetchall())
    """)
    assert (result.returncode, result.stdout) == (0, "[(6.0,)]\n[(6.0,)]\n"), result.stderr


@pytest.mark.parametrize("engine", ENGINES)
def test_duckdb_threads_register_their_own_cursors(engine):
    import concurrent.futures

    connection = open_connection(engine)

    def work(i):
        cursor = connection.cursor()
        assert koristar_duckdb.register(cursor) == engine
        return cursor.sql(f"SELECT market_cap({i}, 2)").fetchall()[0][0]

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        assert list(pool.map(work, range(32))) == [2.0 * i for i in range(32)]


@pytest.mark.parametrize(("existing", "name"), [
    ("CREATE TEMP MACRO market_cap(a, b) AS a + b", "market_cap"),
    ("CREATE MACRO market_cap(a, b) AS a + b", "market_cap"),                # persistent, hidden by a temp one
    ("CREATE TEMP MACRO ddm_infinite(a, b) AS 1", "ddm_infinite"),          # a clash halfway through the list
    ("CREATE TEMP MACRO _pykoristar_market_cap(a, b) AS 1", "_pykoristar_market_cap"),  # an internal name
    ("CREATE MACRO _koristar_market_cap(a, b) AS 1", "_koristar_market_cap"),  # the native one's
], ids=["temp macro", "persistent macro", "halfway", "internal name", "native internal name"])
@pytest.mark.parametrize("engine", ENGINES)
def test_duckdb_registration_refuses_a_clash_and_registers_nothing(existing, name, engine):
    connection = open_connection(engine)
    connection.execute(existing)
    with pytest.raises(ValueError, match=f"'{name}'"):
        koristar_duckdb.register(connection)
    ours = connection.sql("SELECT count(*) FROM duckdb_functions() WHERE macro_definition LIKE '%koristar_%'")
    assert ours.fetchall() == [(0,)]  # all or nothing
    assert connection.sql(f"SELECT {name}(2, 3)").fetchall() != [(6.0,)]  # the user's is untouched


def test_duckdb_replace_overwrites_a_macro_and_a_python_function():
    connection = duckdb.connect()
    connection.execute("CREATE TEMP MACRO market_cap(a, b) AS a + b")
    connection.create_function("ddm_infinite", lambda a, b: 1.0, ["DOUBLE[]", "DOUBLE"], "DOUBLE")
    with pytest.raises(ValueError, match="'market_cap'.*'ddm_infinite'|replace=True"):
        koristar_duckdb.register(connection)
    koristar_duckdb.register(connection, replace=True)
    assert connection.sql("SELECT market_cap(2, 3), ddm_infinite([1.0], 0.0)").fetchall() == [(6.0, 1.0)]


# --- Hostile use: volatile arguments, wrong types, what register leaves of the user's ------------

def test_duckdb_evaluates_a_volatile_m_once_per_row(con):
    con.execute("CREATE OR REPLACE SEQUENCE seq START 1")
    assert con.sql("SELECT compound_discrete(100, 0.05, nextval('seq')::INTEGER, 2)").fetchall() == [
        (pykoristar.rates.compound_discrete(100.0, 0.05, 1, 2.0),)]
    assert con.sql("SELECT currval('seq')").fetchall() == [(1,)]
    rows = con.sql("SELECT compound_discrete(100, 0.05, nextval('seq')::INTEGER, 2) FROM range(5)").fetchall()
    assert rows == [(pykoristar.rates.compound_discrete(100.0, 0.05, m, 2.0),) for m in range(2, 7)]
    # a random m is checked and used as the same draw: in range, never refused, one value per row
    drawn = con.sql("SELECT compound_discrete(1, 0.0, (random() * 4)::INTEGER + 1, 1) FROM range(2000)").fetchall()
    assert {row[0] for row in drawn} == {1.0}


@pytest.mark.parametrize(("m", "named"), [
    ("DATE '2020-01-01'", "DATE"), ("'a'::BLOB", "BLOB"), ("INTERVAL 1 DAY", "INTERVAL"), ("[1, 2]", "INTEGER[]"),
    ("'12'::VARCHAR", "VARCHAR"), ("12::DECIMAL(10, 0)", "DECIMAL(10,0)"), ("true", "BOOLEAN")])
def test_duckdb_names_the_type_of_an_m_that_is_no_integer(con, m, named):
    with pytest.raises(type_refusal(con), match=re.escape(f"compound_discrete: m takes an integer, not {named}")):
        con.sql(f"SELECT compound_discrete(100, 0.05, {m}, 2)").fetchall()


@pytest.mark.parametrize(("query", "message"), [
    ("SELECT index_price_weighted('abc', 2)", "index_price_weighted: prices takes a list of numbers, not VARCHAR"),
    ("SELECT index_price_weighted(['a'], 2)", "index_price_weighted: prices takes a list of numbers, not VARCHAR[]"),
    ("SELECT ddm_infinite(DATE '2020-01-01', 0.05)", "ddm_infinite: dividends takes a list of numbers, not DATE"),
    ("SELECT market_cap(DATE '2020-01-01', 2)", "market_cap: shares_outstanding takes a number, not DATE"),
    ("SELECT market_cap(2, [1.0])", "market_cap: price takes a number, not DECIMAL(2,1)[]"),
    ("SELECT profit_call(1, 2, 3, INTERVAL 1 DAY, 1)", "profit_call: r takes a number, not INTERVAL"),
])
def test_duckdb_a_wrong_type_names_the_function_and_the_parameter_never_an_internal_name(con, query, message):
    with pytest.raises(type_refusal(con)) as raised:
        con.sql(query).fetchall()
    assert message in str(raised.value) and "_pykoristar" not in str(raised.value)


@pytest.mark.parametrize(("query", "expected"), [
    ("SELECT compound_discrete(100, 0.05, NULL, 2)", None),  # a bare NULL, typed "NULL"
    ("SELECT index_price_weighted(NULL, 2)", None),
    ("SELECT index_price_weighted([], 2)", 0.0),
    ("SELECT market_cap('2.5', 2)", 5.0),  # a string DuckDB can cast
    ("SELECT market_cap((2**100)::VARINT, 1)", 2.0**100),
])
def test_duckdb_bare_nulls_empty_lists_strings_and_varints_as_before(con, query, expected):
    assert con.sql(query).fetchall() == [(expected,)]


@pytest.mark.parametrize("m", ["(2**70)::HUGEINT", "(2**100)::UHUGEINT", "(2**200)::VARINT", "(-2**31 - 1)::BIGINT"])
def test_duckdb_refuses_an_m_beyond_32_bits_of_the_widest_types(con, m):
    with pytest.raises(duckdb.InvalidInputException, match="compound_discrete: m must fit in a 32-bit signed int"):
        con.sql(f"SELECT compound_discrete(100, 0.05, {m}, 2)").fetchall()
    assert con.sql("SELECT compound_discrete(100, 0.05, (-2**31)::HUGEINT, 2)").fetchall() == [
        (pykoristar.rates.compound_discrete(100.0, 0.05, -2**31, 2.0),)]


BEYOND_A_DOUBLE = "CAST('1' || repeat('0', 400) AS VARINT)"


@pytest.mark.parametrize(("query", "message"), [
    (f"SELECT market_cap({BEYOND_A_DOUBLE}, 1)", "market_cap: shares_outstanding takes a number within a double's"),
    (f"SELECT market_cap(1, -{BEYOND_A_DOUBLE})", "market_cap: price takes a number within a double's"),
    (f"SELECT index_price_weighted([1::VARINT, {BEYOND_A_DOUBLE}], 2)",
     "index_price_weighted: prices takes a number within a double's"),
])
def test_duckdb_refuses_a_varint_beyond_a_double_naming_the_function_and_parameter(con, query, message):
    # DuckDB's casts give inf, or a NULL element (so a NULL row): the scalar module refuses such a number.
    with pytest.raises(duckdb.InvalidInputException, match=re.escape(message)):
        con.sql(query).fetchall()


def test_duckdb_a_varint_within_a_double_is_the_nearest_double(con):
    # DuckDB's own VARINT to DOUBLE misses the nearest double for about 4 % of wide values.
    rng = np.random.default_rng(11)
    values = [int(rng.integers(1, 2**62)) << int(rng.integers(0, 900)) | 1 for _ in range(200)]
    rows = con.execute("SELECT market_cap(v::VARINT, 1), index_price_weighted([v::VARINT], 1) "
                       "FROM unnest(?) AS t(v)", [[str(v) for v in values]]).fetchall()
    assert rows == [(float(v), float(v)) for v in values]


def test_duckdb_replace_keeps_the_user_s_stored_macro_in_the_file(tmp_path):
    path = str(tmp_path / "user.duckdb")
    with duckdb.connect(path) as connection:
        connection.execute("CREATE MACRO market_cap(a, b) AS a + b")
        koristar_duckdb.register(connection, replace=True)
        assert connection.sql("SELECT market_cap(2, 3), user.main.market_cap(2, 3)").fetchall() == [(6.0, 5)]
    with duckdb.connect(path) as reopened:
        assert reopened.sql("SELECT market_cap(2, 3)").fetchall() == [(5,)]  # still the user's
    with duckdb.connect(path, read_only=True) as read_only:
        koristar_duckdb.register(read_only, replace=True)  # nothing is written to a read-only file
        assert read_only.sql("SELECT market_cap(2, 3), user.main.market_cap(2, 3)").fetchall() == [(6.0, 5)]


def test_duckdb_a_macro_of_another_schema_is_no_clash():
    connection = duckdb.connect()
    connection.execute("CREATE SCHEMA s; CREATE MACRO s.ddm_infinite(a, b) AS 1")
    koristar_duckdb.register(connection)
    assert connection.sql("SELECT ddm_infinite([1.0], 1.0), s.ddm_infinite(1, 2)").fetchall() == [
        (pykoristar.equity.ddm_infinite([1.0], 1.0), 1)]


@pytest.mark.parametrize(("setup", "named"), [
    ("CREATE TEMP MACRO Market_Cap(a, b) AS a + b", "'Market_Cap' (temp.main)"),  # names are found in any case
    ("CREATE SCHEMA s; CREATE MACRO s.market_cap(a, b) AS a + b; SET search_path = 'main,s'", "'market_cap' (memory.s)"),
    ("ATTACH ':memory:' AS other; CREATE MACRO other.main.MARKET_CAP(a, b) AS 42; SET search_path = 'other'",
     "'MARKET_CAP' (other.main)"),
], ids=["case", "schema on the search path", "attached database on the search path"])
@pytest.mark.parametrize("engine", ENGINES)
def test_duckdb_a_clash_is_found_as_duckdb_resolves_names(setup, named, engine):
    connection = open_connection(engine)
    connection.execute(setup)
    before = connection.sql("SELECT market_cap(1, 2)").fetchall()
    with pytest.raises(ValueError, match=re.escape(named)):
        koristar_duckdb.register(connection)
    assert connection.sql("SELECT market_cap(1, 2)").fetchall() == before  # the user's answer, unchanged
    koristar_duckdb.register(connection, replace=True)
    assert connection.sql("SELECT market_cap(1, 2)").fetchall() == [(2.0,)]


@pytest.mark.parametrize(("config", "allowed"), [
    ({"ALLOW_UNSIGNED_EXTENSIONS": False}, False), ({"Allow_Unsigned_Extensions": "false"}, False),
    ({"allow_unsigned_extensions": "yes"}, True), ({"allow_unsigned_extensions": 1}, True), ({}, True),
])
def test_duckdb_connect_reads_its_config_as_duckdb_does(config, allowed):
    if allowed:
        connection = koristar_duckdb.connect(config=config)
        assert connection.sql("SELECT market_cap(2, 3)").fetchall() == [(6.0,)]
        connection.close()
    else:
        with pytest.raises(ValueError, match="connect: the native engine needs allow_unsigned_extensions"):
            koristar_duckdb.connect(config=config)


def test_duckdb_connect_s_errors_name_connect():
    with pytest.raises(RuntimeError, match=r"^connect: DuckDB .* did not load"):
        koristar_duckdb.connect(config={"enable_external_access": False})


def test_duckdb_replace_takes_over_a_temporary_table_macro():
    connection = duckdb.connect()
    connection.execute("CREATE TEMP MACRO market_cap(a, b) AS TABLE SELECT a + b AS x")
    with pytest.raises(ValueError, match="'market_cap'"):
        koristar_duckdb.register(connection)
    koristar_duckdb.register(connection, replace=True)
    assert connection.sql("SELECT market_cap(2, 3)").fetchall() == [(6.0,)]


class FailingConnection:
    """A DuckDB connection whose `fail_at`-th CREATE ... MACRO fails, as a full disk or an interrupt would."""

    def __init__(self, connection, fail_at):
        self.connection, self.left = connection, fail_at

    def execute(self, query, *parameters):
        if query.startswith("CREATE"):
            self.left -= 1
            if self.left == 0:
                raise duckdb.IOException("no room")
        return self.connection.execute(query, *parameters)

    def __getattr__(self, name):
        return getattr(self.connection, name)


def test_duckdb_a_failed_registration_leaves_nothing_of_ours():
    connection = duckdb.connect()
    with pytest.raises(duckdb.IOException):
        koristar_duckdb.register(FailingConnection(connection, fail_at=20))
    left = connection.sql("SELECT function_name FROM duckdb_functions() WHERE function_name LIKE '%pykoristar%' "
                          "OR macro_definition LIKE '%pykoristar%'").fetchall()
    assert left == []
    koristar_duckdb.register(connection)  # and a later registration starts afresh
    assert connection.sql("SELECT market_cap(2, 3)").fetchall() == [(6.0,)]


# --- The engines: the native extension and the Arrow UDFs --------------------------------------------

def test_duckdb_connect_opens_a_native_connection_and_register_tells_the_engine(tmp_path):
    connection = koristar_duckdb.connect(str(tmp_path / "book.duckdb"), prefix="ks_")
    assert connection.sql("SELECT ks_market_cap(2, 3), macro_definition LIKE '%_koristar_market_cap(%' "
                          "FROM duckdb_functions() WHERE function_name = 'ks_market_cap'").fetchall() == [(6.0, True)]
    assert koristar_duckdb.register(connection, engine="arrow") == "arrow"  # the macros now call the UDFs
    assert koristar_duckdb.register(connection) == "native"  # and back
    connection.close()
    read_only = koristar_duckdb.connect(str(tmp_path / "book.duckdb"), read_only=True, config={"threads": 1})
    assert read_only.sql("SELECT market_cap(2, 3), current_setting('threads')").fetchall() == [(6.0, 1)]


def test_duckdb_native_needs_a_connection_that_allows_it():
    with pytest.raises(ValueError, match=r"allow_unsigned_extensions.*connect\(\)"):
        koristar_duckdb.register(duckdb.connect(), engine="native")
    with pytest.raises(ValueError, match="allow_unsigned_extensions"):
        koristar_duckdb.connect(config={"allow_unsigned_extensions": False})
    with pytest.raises(ValueError, match="engine must be"):
        koristar_duckdb.register(duckdb.connect(), engine="Native")
    plain = duckdb.connect()
    assert koristar_duckdb.register(plain) == "arrow"
    assert plain.sql("SELECT count(*) FROM duckdb_extensions() WHERE extension_name = 'koristar' AND loaded") \
        .fetchall() == [(0,)]


def footer(path):
    fields = path.read_bytes()[-512:-256]
    return [fields[i:i + 32].rstrip(b"\0").decode() for i in range(0, 256, 32)]


def test_duckdb_the_extension_s_footer_names_this_platform_and_version():
    import importlib.metadata

    platform = duckdb.connect().sql("PRAGMA platform").fetchall()[0][0]
    version = importlib.metadata.version("pykoristar")
    assert footer(koristar_duckdb.EXTENSION) == ["", "", "", "C_STRUCT", f"v{version}", "v1.5.6", platform, "4"]
    assert koristar_duckdb.EXTENSION.read_bytes()[-256:] == bytes(256)  # unsigned


@pytest.mark.parametrize(("field", "value", "reason"), [
    (6, "linux_amd64_gcc4", "platform"),      # an older DuckDB's name for the platform
    (5, "v9.0.0", "v9.0.0"),                  # a C API newer than this DuckDB's
    (7, "5", "metadata"),                     # not a footer DuckDB knows
], ids=["platform", "C API version", "magic"])
def test_duckdb_a_refused_extension_falls_back_under_auto_and_fails_under_native(
        tmp_path, monkeypatch, field, value, reason):
    data = bytearray(koristar_duckdb.EXTENSION.read_bytes())
    start = len(data) - 512 + 32 * field
    data[start:start + 32] = value.encode().ljust(32, b"\0")
    refused = tmp_path / "koristar.duckdb_extension"
    refused.write_bytes(bytes(data))
    monkeypatch.setattr(koristar_duckdb, "EXTENSION", refused)
    with pytest.raises(RuntimeError, match=f"did not load koristar.duckdb_extension: .*{reason}"):
        koristar_duckdb.connect()
    connection = open_connection("native")
    with pytest.warns(RuntimeWarning, match=f"falling back to the Arrow engine; .*{reason}"):
        assert koristar_duckdb.register(connection) == "arrow"
    assert connection.sql("SELECT market_cap(2, 3)").fetchall() == [(6.0,)]


def test_duckdb_a_path_with_a_quote_loads_and_injects_nothing(tmp_path, monkeypatch):
    folder = tmp_path / "it's'; SELECT error('injected'); --"
    folder.mkdir()
    (folder / "koristar.duckdb_extension").write_bytes(koristar_duckdb.EXTENSION.read_bytes())
    monkeypatch.setattr(koristar_duckdb, "EXTENSION", folder / "koristar.duckdb_extension")
    assert koristar_duckdb.connect().sql("SELECT market_cap(2, 3)").fetchall() == [(6.0,)]


def test_duckdb_native_writes_nothing_under_the_user_s_home(tmp_path):
    import os
    import subprocess
    import sys

    home = tmp_path / "home"
    home.mkdir()
    code = ("from pykoristar_vectorized import duckdb as k\n"
            "con = k.connect()\n"
            "print(con.sql('SELECT market_cap(2, 3)').fetchall(), k.register(con.cursor()))\n")
    environment = {**os.environ, "HOME": str(home), "XDG_CONFIG_HOME": str(home / ".config"),
                   "XDG_CACHE_HOME": str(home / ".cache"), "XDG_DATA_HOME": str(home / ".local" / "share")}
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120,
                            cwd=tmp_path, env=environment)
    assert (result.returncode, result.stdout) == (0, "[(6.0,)] native\n"), result.stderr
    assert list(home.rglob("*")) == []


def test_duckdb_native_on_a_database_without_external_access_falls_back():
    connection = duckdb.connect(config={"allow_unsigned_extensions": True, "enable_external_access": False})
    with pytest.warns(RuntimeWarning, match="falling back to the Arrow engine"):
        assert koristar_duckdb.register(connection) == "arrow"
    assert connection.sql("SELECT market_cap(2, 3)").fetchall() == [(6.0,)]


def test_duckdb_the_native_function_itself_refuses_an_m_that_is_no_whole_number():
    # The macros pass whole numbers only; the engine's own function, called directly, never truncates.
    connection = koristar_duckdb.connect()
    with pytest.raises(duckdb.InvalidInputException, match="compound_discrete: m must be a whole number"):
        connection.sql("SELECT _koristar_compound_discrete(100, 0.05, 12.5, 2)").fetchall()
    assert connection.sql("SELECT _koristar_compound_discrete(100, 0.05, 12.0, 2)").fetchall() == \
        [(pykoristar.rates.compound_discrete(100, 0.05, 12, 2),)]


def test_duckdb_a_native_connection_can_close_the_door_behind_the_extension(tmp_path):
    # What the manual tells users who run SQL they did not write on a native connection.
    other = tmp_path / "other.duckdb_extension"
    other.write_bytes(koristar_duckdb.EXTENSION.read_bytes())
    connection = koristar_duckdb.connect()
    connection.execute("SET enable_external_access = false")
    connection.execute("SET lock_configuration = true")
    for handle in (connection, connection.cursor()):
        with pytest.raises(duckdb.PermissionException, match="Loading external extensions is disabled"):
            handle.execute(f"LOAD '{other}'")
    with pytest.raises(duckdb.InvalidInputException, match="configuration has been locked"):
        connection.execute("SET enable_external_access = true")
    assert connection.sql("SELECT market_cap(2, 3)").fetchall() == [(6.0,)]
    cursor = connection.cursor()
    assert koristar_duckdb.register(cursor) == "native"  # the extension is loaded already: nothing to load
    assert cursor.sql("SELECT market_cap(2, 3)").fetchall() == [(6.0,)]


def test_duckdb_connect_names_a_remedy_it_takes_when_a_stored_macro_clashes(tmp_path):
    # connect() has no replace=: its clash error must not tell the user to pass one to it.
    path = str(tmp_path / "book.duckdb")
    stored = duckdb.connect(path)
    stored.execute("CREATE MACRO market_cap(a, b) AS a + b")
    stored.close()
    with pytest.raises(ValueError, match=r"'market_cap' \(book\.main\) already exist.*choose a prefix, or open the database with "
                                         r"duckdb\.connect\(.*allow_unsigned_extensions.*replace=True to register\(\)"):
        koristar_duckdb.connect(path)
    connection = koristar_duckdb.connect(path, prefix="ks_")
    assert connection.sql("SELECT ks_market_cap(2, 3), market_cap(2, 3)").fetchall() == [(6.0, 5)]
    connection.close()
    native = open_connection("native", path)  # the remedy the message names
    assert koristar_duckdb.register(native, replace=True) == "native"
    assert native.sql("SELECT market_cap(2, 3), book.main.market_cap(2, 3)").fetchall() == [(6.0, 5)]


# --- NULL for a refused row: try_<name> and DuckDB's own TRY() -----------------------------------

def refuses_try(connection, query):
    """Whether DuckDB's TRY() is left to DuckDB's own rules here: where the macros refuse a type
    with error() (DuckDB 2.0.0's Arrow engine), TRY() is DuckDB's affair; try_<name> is ours."""
    return not checks_types_when_bound(connection)


GORDON_ROWS = "(VALUES (0.01), (0.07), (NULL), (0.03)) t(g)"  # 0.07 is refused, NULL never computed
GORDON = [pykoristar.equity.ddm_gordon_growth(1.0, 0.05, 0.01), None, None,
          pykoristar.equity.ddm_gordon_growth(1.0, 0.05, 0.03)]


@pytest.mark.parametrize("spelling", ["try_ddm_gordon_growth({})", "TRY(ddm_gordon_growth({}))",
                                      "Try_DDM_Gordon_Growth({})", '"try_ddm_gordon_growth"({})'])
def test_duckdb_try_gives_null_for_a_refused_row_and_the_bits_elsewhere(con, spelling):
    call = spelling.format("1, 0.05, g")
    if spelling.startswith("TRY(") and refuses_try(con, f"SELECT {call} FROM {GORDON_ROWS}"):
        return
    assert con.sql(f"SELECT {call} FROM {GORDON_ROWS}").fetchall() == [(v,) for v in GORDON]
    # a constant call DuckDB folds when it plans the query, refused or not
    assert con.sql(f"SELECT {spelling.format('1, 0.05, 0.06')}, {spelling.format('1, 0.05, 0.01 + 0.02')}")\
        .fetchall() == [(None, GORDON[3])]
    plan = con.sql(f"EXPLAIN SELECT {spelling.format('1, 0.05, 0.01 + 0.02')}").fetchall()[0][1]
    assert "koristar" not in plan  # folded to its value: the functions are not volatile


@pytest.mark.parametrize("spelling", ["try_{}", "TRY({})"])
@pytest.mark.parametrize(("call", "refused"), [
    ("ddm_gordon_growth(1, 0.05, CASE WHEN i = 77777 THEN 0.06 ELSE 0.01 END)", 1),
    ("compound_discrete(100, 0.05, CASE WHEN i % 1000 = 999 THEN 2147483648 ELSE 12 END, 2)", 100),
    ("index_value_line_geo(100, [1.0, 2.0], CASE WHEN i = 99999 THEN [1.0] ELSE [1.0, 3.0] END)", 1),
    ("ownership_fraction(CASE WHEN i = 5 THEN NULL ELSE 1 END, CASE WHEN i IN (5, 6) THEN 0 ELSE 2 END)", 2),
])
def test_duckdb_try_on_refused_rows_deep_in_many_batches(con, spelling, call, refused):
    if spelling == "TRY({})":
        call = f"TRY({call})"
        if refuses_try(con, f"SELECT {call} FROM range(3) t(i)"):
            return
    else:
        call = spelling.format(call)
    counted = con.sql(f"SELECT count(*), count(v), count(DISTINCT v) FROM (SELECT {call} AS v FROM range(100000) t(i))")
    assert counted.fetchall() == [(100000, 100000 - refused, 1)]


# A loud call over many chunks fails with the message of its first refused row, and a NULL row is
# never refused, whatever its slot holds (DuckDB leaves the slot of a NULL as it was: here 0).
@pytest.mark.parametrize("call", [
    "ddm_gordon_growth(1, 0.05, CASE WHEN i = {bad} THEN 0.06 ELSE 0.01 END)",
    "compound_discrete(100, 0.05, CASE WHEN i = {bad} THEN 2147483648 ELSE 12 END, 2)",
    "_koristar_compound_discrete(100, 0.05, CASE WHEN i = {bad} THEN 2.5 ELSE 12 END, 2)",  # native's own
    "ownership_fraction(1, CASE WHEN i % 3 = 0 THEN NULL WHEN i = {bad} THEN 0 ELSE 2 END)",
    "ddm_gordon_growth_sensitivities(1, 0.05, CASE WHEN i = {bad} THEN 0.06 ELSE 0.01 END)",
    "compound_discrete_sensitivities(100, 0.05, CASE WHEN i = {bad} THEN -2147483649 ELSE 12 END, 2)",
    "ownership_fraction_sensitivities(1, CASE WHEN i % 3 = 0 THEN NULL WHEN i = {bad} THEN 0 ELSE 2 END)",
])
def test_duckdb_a_refused_row_deep_in_many_chunks_fails_with_its_own_message(con, call):
    if call.startswith("_koristar") and not con.sql(
            "SELECT count(*) FROM duckdb_functions() WHERE function_name = '_koristar_compound_discrete' "
            "AND function_type = 'scalar'").fetchall()[0][0]:
        pytest.skip("the Arrow engine has no function of the native extension's own")
    with pytest.raises(duckdb.Error) as alone:
        con.sql(f"SELECT {call.format(bad=70001)} FROM range(70001, 70002) t(i)").fetchall()
    with pytest.raises(duckdb.Error) as deep:
        con.sql(f"SELECT {call.format(bad=70001)} FROM range(100000) t(i)").fetchall()
    assert str(deep.value) == str(alone.value)
    nulls = 33334 if "NULL" in call else 0
    rows = con.sql(f"SELECT count(v) FROM (SELECT {call.format(bad=-1)} AS v FROM range(100000) t(i))").fetchall()
    assert rows == [(100000 - nulls,)]
    tried = f"try_{call}" if not call.startswith("_") else call.replace("_koristar_", "_koristar_try_", 1)
    rows = con.sql(f"SELECT count(v) FROM (SELECT {tried.format(bad=70001)} AS v FROM range(100000) t(i))")
    assert rows.fetchall() == [(100000 - nulls - 1,)]


@pytest.mark.parametrize("spelling", ["try_{}_sensitivities({})", "TRY({}_sensitivities({}))"])
def test_duckdb_try_sensitivities_give_a_null_struct_for_a_refused_row(con, spelling):
    call = spelling.format("ddm_gordon_growth", "1, 0.05, g")
    if spelling.startswith("TRY(") and refuses_try(con, f"SELECT {call} FROM {GORDON_ROWS}"):
        return
    rows = con.sql(f"SELECT v IS NULL, v FROM (SELECT {call} AS v FROM {GORDON_ROWS})").fetchall()
    assert [row[0] for row in rows] == [False, True, True, False]  # a NULL struct, as for a NULL argument
    assert rows[0][1]["value"] == GORDON[0]
    series = spelling.format("index_value_line_arith", "100, [1.0, 2.0], p")
    rows = con.sql(f"SELECT {series} FROM (VALUES ([1.0, 3.0]), ([1.0])) t(p)").fetchall()
    assert rows[1] == (None,) and len(rows[0][0]["d_prices_now"]) == 2


def test_duckdb_every_function_has_its_try_form_even_one_that_never_refuses(con):
    from pykoristar_vectorized import _arrow_udf

    names = {f.name for f in _arrow_udf.sql_functions()}
    assert {f"try_{name}" for name in names if not name.startswith("try_")} <= names
    listed = {row[0] for row in con.sql("SELECT function_name FROM duckdb_functions() "
                                        "WHERE function_name LIKE 'try\\_%' ESCAPE '\\'").fetchall()}
    assert {name for name in names if name.startswith("try_")} <= listed
    assert con.sql("SELECT try_market_cap(2, 3), try_payoff_binomial_call(120, 90, 100), "
                   "try_check_put_call_parity(3.0, 5.0, 100.0, 100.0, 0.0, 1.0, D := 2.0)").fetchall() == [
        (6.0, {"up": 20.0, "down": 0.0}, True)]


@pytest.mark.parametrize("spelling", ["{}", "try_{}", "TRY({})"])
@pytest.mark.parametrize(("call", "message"), [
    ("market_cap(DATE '2020-01-01', 2)", "market_cap: shares_outstanding takes a number, not DATE"),
    ("compound_discrete(100, 0.05, 1.5, 2)", "compound_discrete: m takes an integer, not DECIMAL(2,1)"),
    ("index_price_weighted('abc', 2)", "index_price_weighted: prices takes a list of numbers, not VARCHAR"),
])
def test_duckdb_a_wrong_type_is_refused_when_bound_try_or_not(con, spelling, call, message):
    # A type is no refused row: no NULL hides it, whatever the spelling.
    if spelling == "try_{}":
        message = f"try_{message}"
    if spelling == "TRY({})" and refuses_try(con, f"SELECT {spelling.format(call)} FROM range(3)"):
        return
    with pytest.raises(type_refusal(con), match=re.escape(message)):
        con.sql(f"SELECT {spelling.format(call)} FROM range(3)").fetchall()


def test_duckdb_try_in_prepared_statements(con):
    spellings = ["SELECT try_ddm_gordon_growth(?, ?, ?)"]
    if checks_types_when_bound(con):
        spellings.append("SELECT TRY(ddm_gordon_growth(?, ?, ?))")
    for sql in spellings:
        assert con.execute(sql, [1, 0.05, 0.06]).fetchall() == [(None,)]
        assert con.execute(sql, [1, 0.05, 0.01]).fetchall() == [(GORDON[0],)]
    con.execute("PREPARE gordon AS SELECT try_ddm_gordon_growth(1, 0.05, $1)")
    try:
        assert [con.execute(f"EXECUTE gordon({g})").fetchall() for g in ("0.06", "0.01", "NULL")] == [
            [(None,)], [(GORDON[0],)], [(None,)]]
        with pytest.raises(type_refusal(con), match="try_ddm_gordon_growth: g takes a number, not DATE"):
            con.execute("EXECUTE gordon(DATE '2020-01-01')").fetchall()
    finally:
        con.execute("DEALLOCATE gordon")
    with pytest.raises(duckdb.InvalidInputException, match="ddm_gordon_growth: g must be less than r"):
        con.execute("SELECT ddm_gordon_growth(?, ?, ?)", [1, 0.05, 0.06]).fetchall()  # loud stays the default


@pytest.mark.parametrize("engine", ENGINES)
def test_duckdb_try_on_a_second_connection_and_a_cursor(engine, tmp_path):
    first, second = connections("named memory", tmp_path, engine)
    for handle in (first, second, first.cursor()):
        assert koristar_duckdb.register(handle) == engine
        assert handle.sql("SELECT try_cost_of_equity(1, 0.05, 0)").fetchall() == [(None,)]
        if not refuses_try(handle, "SELECT TRY(cost_of_equity(1, 0.05, 0))"):
            assert handle.sql("SELECT TRY(cost_of_equity(1, 0.05, 0))").fetchall() == [(None,)]


@pytest.mark.parametrize("setup", ["CREATE TEMP MACRO TRY_Market_Cap(a, b) AS a + b",
                                   "CREATE MACRO try_market_cap_sensitivities(a, b) AS 1"])
def test_duckdb_a_user_s_try_name_is_a_clash_in_any_case(setup):
    connection = duckdb.connect()
    connection.execute(setup)
    with pytest.raises(ValueError, match="(?i)'try_market_cap"):
        koristar_duckdb.register(connection)
    koristar_duckdb.register(connection, prefix="ks_")
    assert connection.sql("SELECT ks_try_market_cap(2, 3)").fetchall() == [(6.0,)]
