"""The functions in Spark against the scalar module: every function on generated rows with NULLs
on local[2], Spark SQL's types, defaults and named arguments, the refusals, and a standalone
cluster of two workers. Everything listens on 127.0.0.1 only and is stopped whatever happens."""

import pathlib
import subprocess
import sys

import pytest

import pykoristar

from pykoristar_vectorized import equity

pa = pytest.importorskip("pyarrow")
pyspark = pytest.importorskip("pyspark")
from pykoristar_vectorized import spark as koristar_spark  # noqa: E402


@pytest.fixture(scope="module")
def spark(spark_session):
    koristar_spark.register(spark_session)
    return spark_session


@pytest.mark.parametrize(("query", "expected"), [
    ("SELECT market_cap(10, 2.5)", 25.0),                                   # INT and DECIMAL(2,1)
    ("SELECT market_cap(CAST(1 AS TINYINT), 0.1)", 0.1),                    # the nearest double to 0.1
    ("SELECT market_cap(1, 2.675)", 2.675),                                  # (Arrow's own cast: 2.6750000000000003)
    ("SELECT market_cap(NULL, 2.0)", None),
    ("SELECT compound_discrete(100, 0.05, 12, 2)", 110.49413355583269),
    ("SELECT ddm_infinite(array(1, 2), 0.05)", 2.766439909297052),
    ("SELECT index_cap_weighted(100, array(110, 220), array(100.0, 200, 300))", 55.00000000000001),
    ("SELECT price_binomial_one_period(100, 0.5, 40, 0.05)", 8.0),          # tau defaults to 1.0
    ("SELECT roll_back_cont(100, tau => 1, r => 0.05)", 95.1229424500714),
    ("SELECT check_put_call_parity(3.0, 5.0, 100.0, 100.0, 0.0, 1.0, D => 2.0)", True),
    ("SELECT check_put_call_parity(5 + 100 * exp(-0.02) - 100 * exp(-0.05), 5, 100, 100, 0.05, 1, q => 0.02)", True),
    ("SELECT check_put_call_parity(5, 5, 100, 100, 0.05, 1, q => 0.0)", False),
    ("SELECT isnan(market_cap(double('NaN'), 1))", True),
])
def test_spark_sql_types_defaults_and_named_arguments(spark, query, expected):
    assert spark.sql(query).collect()[0][0] == expected


def test_spark_pair_is_a_struct_and_null_stays_null(spark):
    row = spark.sql("SELECT payoff_binomial_call(120, 90, 100) AS a, payoff_binomial_call(NULL, 90, 100) AS b").collect()[0]
    assert (row.a.up, row.a.down, row.b) == (20.0, 0.0, None)
    assert spark.sql("SELECT payoff_binomial_call(1, 2, 3) AS p").schema["p"].dataType.simpleString() == \
        "struct<up:double,down:double>"


@pytest.mark.parametrize(("query", "message"), [
    ("SELECT ddm_gordon_growth(1, 0.05, 0.06)", "ddm_gordon_growth: g must be less than r"),
    ("SELECT compound_discrete(100, 0.05, 2147483648, 2)", "compound_discrete: m must fit in a 32-bit signed int"),
    ("SELECT index_value_line_geo(100, array(1.0), array(1.0, 2.0))",
     "index_value_line_geo: prices_now and prices_prev must have the same length"),
])
def test_spark_refusals_name_the_function_and_carry_the_core_message(spark, query, message):
    with pytest.raises(Exception, match=f"ValueError: {message}"):
        spark.sql(query).collect()


@pytest.mark.parametrize(("query", "expected"), [
    ("SELECT index_price_weighted(array(), 1)", 0.0),               # array<null>, empty: as in DuckDB
    ("SELECT index_price_weighted(array(NULL), 1)", None),          # a null inside: the row is null
    ("SELECT ddm_infinite(CAST(NULL AS array<double>), 0.05)", None),
    ("SELECT market_cap(CAST(2.5 AS DECIMAL(10, 4)), 2)", 5.0),
])
def test_spark_empty_and_null_typed_arrays_as_in_duckdb(spark, query, expected):
    assert spark.sql(query).collect()[0][0] == expected


GORDON = [pykoristar.equity.ddm_gordon_growth(1.0, 0.05, 0.01), pykoristar.equity.ddm_gordon_growth(1.0, 0.05, 0.03)]
GUARD_IDIOMS = {  # Spark evaluates a Python UDF before CASE, IF or when() chooses: only these two hold
    "WHERE": ("SELECT ddm_gordon_growth(1, 0.05, g) FROM gs WHERE g < 0.05 ORDER BY g", GORDON),
    "NULL argument": ("SELECT ddm_gordon_growth(1, 0.05, CASE WHEN g < 0.05 THEN g END) FROM gs ORDER BY g",
                      GORDON + [None]),
}
UNGUARDED = {
    "CASE": "SELECT CASE WHEN g < 0.05 THEN ddm_gordon_growth(1, 0.05, g) END FROM gs",
    "IF": "SELECT IF(g < 0.05, ddm_gordon_growth(1, 0.05, g), NULL) FROM gs",
}


@pytest.fixture
def gs(spark):
    spark.createDataFrame([(0.01,), (0.03,), (0.07,)], "g double").createOrReplaceTempView("gs")


@pytest.mark.parametrize(("query", "expected"), GUARD_IDIOMS.values(), ids=GUARD_IDIOMS)
def test_spark_guard_idioms_that_keep_refused_rows_from_the_core(spark, gs, query, expected):
    assert [row[0] for row in spark.sql(query).collect()] == expected


@pytest.mark.parametrize("query", UNGUARDED.values(), ids=UNGUARDED)
def test_spark_evaluates_the_function_before_case_or_if_chooses(spark, gs, query):
    with pytest.raises(Exception, match="ddm_gordon_growth: g must be less than r"):
        spark.sql(query).collect()


def test_spark_udf_checks_its_arguments_when_called(spark):
    market_cap = koristar_spark.udf("market_cap")
    with pytest.raises(TypeError, match="too many positional arguments"):
        market_cap("a", "b", "c")
    with pytest.raises(TypeError, match="unexpected keyword argument 'shares'"):
        market_cap("a", "b", shares="c")
    assert spark.range(1).select(market_cap(spark_functions().lit(2.0), price=spark_functions().lit(3.0))) \
        .collect()[0][0] == 6.0


def spark_functions():
    from pyspark.sql import functions

    return functions


def test_spark_register_says_how_to_start_a_session_whose_executors_lack_the_package(run_python):
    other = "/usr/bin/python3"  # Debian's Python: another version, no pykoristar there
    if not pathlib.Path(other).exists():
        pytest.skip("no second Python on this machine")
    result = run_python(f"""
        import os, sys
        os.environ["PYSPARK_PYTHON"] = {other!r}  # what the executors run: the environment decides
        from pyspark.sql import SparkSession
        from pykoristar_vectorized import spark as koristar_spark
        spark = (SparkSession.builder.master("local[1]")
                 .config("spark.driver.host", "127.0.0.1").config("spark.driver.bindAddress", "127.0.0.1")
                 .config("spark.ui.enabled", "false").getOrCreate())
        try:
            koristar_spark.register(spark)
        except RuntimeError as error:
            print(error)
            print("cause kept:", error.__cause__ is not None)
        finally:
            spark.stop()
    """)
    assert "register: Spark's executors cannot run pykoristar_vectorized" in result.stdout, result.stderr[-3000:]
    assert "PYTHON_VERSION_MISMATCH" in result.stdout  # the real cause, not the first line of Java's trace
    assert f"set PYSPARK_PYTHON={sys.executable}" in result.stdout and "cause kept: True" in result.stdout


def test_spark_udf_takes_the_array_function_or_its_name_and_refuses_others():
    assert koristar_spark.udf(equity.market_cap) is koristar_spark.udf("market_cap")
    with pytest.raises(ValueError, match="no pykoristar function named 'sum'"):
        koristar_spark.udf(sum)


CLUSTER_RUN = """
import sys, time
sys.path[:0] = {paths!r}  # the tests' helpers and the corpus of calls beside the scripts
import pyarrow as pa
from pyspark.sql import functions
from pykoristar_vectorized import spark as koristar_spark
from registry import FUNCTIONS
from spark_sessions import session, standalone_cluster
from sql_rows import assert_rows, generated, parts_of

# one function of each shape the list has: its result, and whether it takes a series or an integer
chosen = list({{(f.result, f.generalised, bool(f.integers)): f for f in reversed(FUNCTIONS)}}.values())
with standalone_cluster() as master:
    cluster = session(master)
    try:
        deadline = time.monotonic() + 120
        while len(cluster.sparkContext._jsc.sc().statusTracker().getExecutorInfos()) < 3:  # the driver + 2
            assert time.monotonic() < deadline, "the workers did not join"
            time.sleep(0.5)
        for function in chosen:
            columns, expected = generated(function, rows=400, seed=2)
            names = [f"a{{i}}" for i in range(len(columns))]
            frame = cluster.createDataFrame(pa.table(dict(zip(names, columns)))) \\
                .withColumn("row", functions.monotonically_increasing_id()).repartition(4)
            result = frame.select("row", koristar_spark.udf(function.name)(*names).alias("v")) \\
                .toArrow().sort_by("row")["v"]
            for got, want in zip(parts_of(result, function), expected, strict=True):
                assert_rows(got, want, function)
            print(function.name, "ok", flush=True)
    finally:
        cluster.stop()
"""


def test_a_standalone_cluster_of_two_workers_gives_the_scalar_bits():
    # In a process of its own: one SparkContext per process, and the module's local session stays up
    # (stopping it and starting another in this process raced on a loaded machine).
    tests = pathlib.Path(__file__).resolve().parent
    paths = [str(tests), str(tests.parent / "scripts")]
    result = subprocess.run([sys.executable, "-c", CLUSTER_RUN.format(paths=paths)], capture_output=True,
                            text=True, timeout=600, cwd="/")
    assert result.returncode == 0, result.stdout + result.stderr[-4000:]
    assert result.stdout.split().count("ok") == 5, result.stdout


def test_spark_udf_follows_the_session_from_classic_to_connect(run_python):
    pytest.importorskip("grpc")  # Spark Connect's client
    result = run_python("""
        import os, sys
        os.environ["PYSPARK_PYTHON"] = sys.executable
        from pyspark.sql import SparkSession
        from pykoristar_vectorized import spark as koristar_spark

        def local(builder):
            return (builder.config("spark.driver.host", "127.0.0.1").config("spark.driver.bindAddress", "127.0.0.1")
                    .config("spark.ui.enabled", "false").getOrCreate())

        classic = local(SparkSession.builder.master("local[1]"))
        from pyspark.sql import functions
        print(classic.range(1).select(koristar_spark.udf("market_cap")(functions.lit(2.0), functions.lit(3.0))).collect()[0][0])
        classic.stop()
        remote = local(SparkSession.builder.remote("local[1]"))
        from pyspark.sql.connect import functions as connect_functions
        market_cap = koristar_spark.udf("market_cap")
        print(remote.range(1).select(market_cap(connect_functions.lit(2.0), connect_functions.lit(4.0))).collect()[0][0])
        koristar_spark.register(remote)
        print(remote.sql("SELECT market_cap(2, 5)").collect()[0][0])
        remote.stop()
    """)
    assert result.stdout.split()[-3:] == ["6.0", "8.0", "10.0"], result.stderr[-3000:]


@pytest.mark.parametrize(("query", "expected"), [
    ("SELECT try_ddm_gordon_growth(1, 0.05, g) FROM VALUES (0.01), (0.07), (NULL) AS t(g)",
     [pykoristar.equity.ddm_gordon_growth(1.0, 0.05, 0.01), None, None]),
    ("SELECT try_compound_discrete(100, 0.05, m, 2) FROM VALUES (12), (2147483648) AS t(m)",
     [pykoristar.rates.compound_discrete(100.0, 0.05, 12, 2.0), None]),
    ("SELECT TRY_Index_Value_Line_Geo(100, array(1.0), p) FROM VALUES (array(1.0)), (array(1.0, 2.0)) AS t(p)",
     [100.0, None]),
    ("SELECT try_market_cap(2, 3)", [6.0]),  # every function has its try_ form
])
def test_spark_try_gives_null_for_a_refused_row_as_try_divide_does(spark, query, expected):
    assert [row[0] for row in spark.sql(query).collect()] == expected


def test_spark_try_sensitivities_give_a_null_struct_and_udf_takes_the_try_name(spark):
    rows = spark.sql("SELECT try_ddm_gordon_growth_sensitivities(1, 0.05, g) AS s FROM VALUES (0.01), (0.07) AS t(g)")
    first, second = [row.s for row in rows.collect()]
    assert (first.value, second) == (pykoristar.equity.ddm_gordon_growth(1.0, 0.05, 0.01), None)
    frame = spark.createDataFrame([(0.0,), (2.0,)], ["shares"])
    column = koristar_spark.udf("try_ownership_fraction")(frame.shares * 0 + 1, "shares")
    assert [row[0] for row in frame.select(column).collect()] == [None, 0.5]
