"""The SQL functions against the engines' own expressions, and the lean Arrow path against NumPy.

Usage: bench_sql.py [--smoke | --markdown FILE]
Every figure is the best of several runs, the runs of the things compared taken in turns.
"""

import os
import sys
import time

import numpy as np

from bench_arrays import target_table
from pykoristar_vectorized import equity

BATCH = 2048  # DuckDB's vector size, the batch its Arrow UDFs see
EXPRESSIONS = {  # the same formula, the same bits, as each engine's own SQL
    "profit_simple": ("profit_simple(S0, ST, r, tau)", "ST - S0 * exp(r * tau)"),
    "forward_price_no_div": ("forward_price_no_div(S0, r, tau)", "S0 * exp(r * tau)"),
}
TARGETS = {"duckdb": 2.5, "spark": 2.5, "arrow": 4.0, "datafusion": 1.3, "spark decimal": 1.5,
           "ragged / equal": 2.0, "ragged / loop": 1.0,
           "native / sql": 1.2, "arrow engine / native": 3.0, "native ragged / sql": 1.5}
AT_LEAST = {"arrow engine / native"}  # the targets that are floors; the others are ceilings


def best_in_turns(calls, repeats=3):
    """The best time of each named call, the calls run in turns `repeats` times."""
    best = {}
    for _ in range(repeats):
        for name, call in calls.items():
            start = time.perf_counter()
            call()
            best[name] = min(best.get(name, float("inf")), time.perf_counter() - start)
    return best


def ratio_rows(best, rows, heading, engine):
    """Table rows of each UDF against the engine's expression, and the worst ratio."""
    lines = [f"| {heading} | UDF ns/row | {engine} ns/row | ratio |", "|---|---:|---:|---:|"]
    worst = 0.0
    for name, (udf, sql) in EXPRESSIONS.items():
        ratio = best[f"{name} udf"] / best[f"{name} sql"]
        worst = max(worst, ratio)
        lines.append(f"| `{udf}` against `{sql}` | {best[f'{name} udf'] / rows * 1e9:.1f} | "
                     f"{best[f'{name} sql'] / rows * 1e9:.1f} | {ratio:.2f}× |")
    return lines, worst


def per_call(call, number):
    start = time.perf_counter()
    for _ in range(number):
        call()
    return (time.perf_counter() - start) / number


def arrow_table(number=2000, measured=None):
    """One batch of 2,048 rows without nulls: Arrow arrays through the public function, against NumPy arrays."""
    import pyarrow as pa

    rng = np.random.default_rng(1)
    arrays = [rng.uniform(1.0, 2.0, BATCH) for _ in range(4)]
    columns = [pa.array(a) for a in arrays]
    lines = ["| function, 2,048 rows | NumPy arrays µs | Arrow arrays µs | ratio |", "|---|---:|---:|---:|"]
    worst = 0.0
    for name, count in (("market_cap", 2), ("profit_simple", 4)):
        function = getattr(equity, name)
        best = {}
        for _ in range(5):
            best["numpy"] = min(best.get("numpy", 1.0), per_call(lambda: function(*arrays[:count]), number))
            best["arrow"] = min(best.get("arrow", 1.0), per_call(lambda: function(*columns[:count]), number))
        ratio = best["arrow"] / best["numpy"]
        worst = max(worst, ratio)
        lines.append(f"| `{name}` | {best['numpy'] * 1e6:.2f} | {best['arrow'] * 1e6:.2f} | {ratio:.2f}× |")
    if measured is not None:
        measured["arrow"] = worst
    return "\n".join(lines)


def duckdb_table(rows=10_000_000, measured=None):
    """DuckDB on one thread: the UDF against DuckDB's own SQL expression, on a table of `rows` rows."""
    import duckdb
    from duckdb import func

    from pykoristar_vectorized import duckdb as koristar_duckdb

    con = duckdb.connect()
    koristar_duckdb.register(con)
    con.execute("SET threads = 1")
    con.execute(f"CREATE TABLE positions AS SELECT 50 + 100 * random() AS S0, 50 + 100 * random() AS ST, "
                f"0.1 * random() AS r, 2 * random() AS tau FROM range({rows})")
    double = duckdb.sqltype("DOUBLE")
    con.create_function("nothing", lambda S0, r, tau: S0, [double] * 3, double,
                        type=func.ARROW, null_handling=func.SPECIAL)
    calls = {}
    for name, (udf, sql) in EXPRESSIONS.items():
        calls[f"{name} udf"] = con.sql(f"SELECT sum({udf}) FROM positions").fetchall
        calls[f"{name} sql"] = con.sql(f"SELECT sum({sql}) FROM positions").fetchall
    calls["floor"] = con.sql("SELECT sum(nothing(S0, r, tau)) FROM positions").fetchall
    best = best_in_turns(calls)
    lines, worst = ratio_rows(best, rows, f"DuckDB, `threads=1`, {rows:,} rows", "SQL expression")
    floor = best["floor"] / best["forward_price_no_div sql"]
    lines.append(f"| an Arrow UDF that returns its first argument (the engine's floor) | "
                 f"{best['floor'] / rows * 1e9:.1f} | {best['forward_price_no_div sql'] / rows * 1e9:.1f} | {floor:.2f}× |")
    if measured is not None:
        measured["duckdb"], measured["duckdb floor"] = worst, floor
    con.close()
    return "\n".join(lines)


def native_table(rows=2_000_000, repeats=5, measured=None):
    """DuckDB's native engine against DuckDB's own SQL and against the Arrow engine, on one and two
    threads: profit_simple over a table of `rows` rows, and index_price_weighted over a list column
    of 1 to 20 values per row against list_sum(p) / D. The worst ratio of the thread counts counts."""
    from pykoristar_vectorized import duckdb as koristar_duckdb

    native = koristar_duckdb.connect()
    arrow = native.cursor()  # the same database, its macros over the Arrow UDFs
    assert koristar_duckdb.register(arrow, engine="arrow") == "arrow"
    native.execute(f"CREATE TABLE positions AS SELECT 50 + 100 * random() AS S0, 50 + 100 * random() AS ST, "
                   f"0.1 * random() AS r, 2 * random() AS tau FROM range({rows})")
    native.execute(f"CREATE TABLE baskets AS SELECT list_transform(range(1 + (i * 7919) % 20), "
                   f"lambda x: 50 + x / 10.0) AS p FROM range({rows}) t(i)")
    queries = {
        "native": (native, "SELECT sum(profit_simple(S0, ST, r, tau)) FROM positions"),
        "sql": (native, "SELECT sum(ST - S0 * exp(r * tau)) FROM positions"),
        "arrow": (arrow, "SELECT sum(profit_simple(S0, ST, r, tau)) FROM positions"),
        "native ragged": (native, "SELECT sum(index_price_weighted(p, 2.0)) FROM baskets"),
        "sql ragged": (native, "SELECT sum(list_sum(p) / 2.0) FROM baskets"),
    }
    lines = [f"| DuckDB, {rows:,} rows | threads | native ns/row | compared ns/row | ratio |", "|---|---:|---:|---:|---:|"]
    worst = {key: float("inf") if key in AT_LEAST else 0.0
             for key in ("native / sql", "arrow engine / native", "native ragged / sql")}
    for threads in (1, 2):
        native.execute(f"SET threads = {threads}")
        # Each timing is three runs back to back: one run on two threads is a few milliseconds,
        # too short to stand out of the machine's noise.
        best = best_in_turns({name: (lambda con=con, query=query: [con.execute(query).fetchall() for _ in range(3)])
                              for name, (con, query) in queries.items()}, repeats)
        ns = {name: seconds / 3 / rows * 1e9 for name, seconds in best.items()}
        for key, what, mine, other in (
                ("native / sql", "`profit_simple` native against `sum(ST - S0 * exp(r * tau))`", "native", "sql"),
                ("arrow engine / native", "the Arrow engine's `profit_simple` against the native one", "arrow", "native"),
                ("native ragged / sql", "`index_price_weighted(p, 2.0)` native, 1 to 20 values a row, against "
                                        "`list_sum(p) / 2.0`", "native ragged", "sql ragged")):
            ratio = ns[mine] / ns[other]
            worst[key] = min(worst[key], ratio) if key in AT_LEAST else max(worst[key], ratio)
            lines.append(f"| {what} | {threads} | {ns[mine]:.1f} | {ns[other]:.1f} | {ratio:.2f}× |")
    same = native.execute("SELECT avg(CAST(forward_price_no_div(S0, r, tau) = S0 * exp(r * tau) AS INT)) "
                          "FROM positions").fetchall()[0][0]
    native.close()
    if measured is not None:
        measured.update(worst)
    lines.append(f"\nDuckDB's own `S0 * exp(r * tau)` gives `forward_price_no_div`'s bits on {same:.2%} of these "
                 "rows (both call the platform's `exp`).")
    return "\n".join(lines)


def ragged_table(rows=100_000, measured=None):
    """DuckDB, one thread: a list column whose rows differ in length, against one of equal lengths of the
    same mean, and against a Python loop of scalar calls over the same lists."""
    import duckdb

    import pykoristar
    from pykoristar_vectorized import duckdb as koristar_duckdb

    con = duckdb.connect()
    koristar_duckdb.register(con)
    con.execute("SET threads = 1")
    con.execute(f"CREATE TABLE ragged AS SELECT list_transform(range(1 + (i * 7919) % 200), lambda x: x / 10.0) "
                f"AS p FROM range({rows}) t(i)")
    mean = con.sql("SELECT avg(len(p)) FROM ragged").fetchall()[0][0]
    con.execute(f"CREATE TABLE equal AS SELECT list_transform(range({round(mean)}), lambda x: x / 10.0) AS p "
                f"FROM range({rows}) t(i)")
    lists = [row[0] for row in con.sql("SELECT p FROM ragged").fetchall()]
    scalar = pykoristar.equity.index_price_weighted
    best = best_in_turns({
        "ragged": con.sql("SELECT sum(index_price_weighted(p, 2.0)) FROM ragged").fetchall,
        "equal": con.sql("SELECT sum(index_price_weighted(p, 2.0)) FROM equal").fetchall,
        "loop": lambda: sum(scalar(values, 2.0) for values in lists),
    })
    con.close()
    ns = {name: seconds / rows * 1e9 for name, seconds in best.items()}
    if measured is not None:
        measured["ragged / equal"], measured["ragged / loop"] = ns["ragged"] / ns["equal"], ns["ragged"] / ns["loop"]
    return "\n".join([
        f"| `index_price_weighted(p, 2.0)`, {rows:,} rows | ns/row | ratio of the ragged column |",
        "|---|---:|---:|",
        f"| list column of 1 to 200 values (mean {mean:.1f}), DuckDB `threads=1` | {ns['ragged']:.0f} | |",
        f"| list column of {round(mean)} values on every row | {ns['equal']:.0f} | {ns['ragged'] / ns['equal']:.2f}× |",
        f"| a Python loop of scalar calls over the same lists | {ns['loop']:.0f} | {ns['ragged'] / ns['loop']:.2f}× |"])


DATAFUSION_BATCHES = (8192, 65536)  # DataFusion's default batch size, and one that amortises a Python UDF's call


def datafusion_table(rows=10_000_000, measured=None, repeats=4):
    """DataFusion on one partition, the package's pool on one thread (as DataFusion's one partition
    is): the UDF against DataFusion's own expression, at DataFusion's default batch size and at
    65,536 rows, beside the floor of any Python UDF there (one that returns its first argument)."""
    import datafusion
    import pyarrow as pa

    import pykoristar_vectorized
    from pykoristar_vectorized import datafusion as koristar_datafusion

    rng = np.random.default_rng(5)
    table = pa.table({"s0": rng.uniform(50, 150, rows), "st": rng.uniform(50, 150, rows),  # SQL folds names
                      "r": rng.uniform(0, 0.1, rows), "tau": rng.uniform(0, 2, rows)})
    threads = pykoristar_vectorized.get_num_threads()
    pykoristar_vectorized.set_num_threads(1)
    lines = [f"DataFusion {datafusion.__version__}, PyArrow {pa.__version__}, NumPy {np.__version__}; one partition "
             f"(`SessionConfig().with_target_partitions(1)`), the package's pool on one thread, {rows:,} rows, "
             f"best of {repeats} interleaved runs.", "",
             "| batch size | query | UDF ns/row | built-in ns/row | floor ns/row | ratio |",
             "|---:|---|---:|---:|---:|---:|"]
    worst = {}
    try:
        for batch in DATAFUSION_BATCHES:
            ctx = datafusion.SessionContext(
                datafusion.SessionConfig().with_target_partitions(1).with_batch_size(batch))
            koristar_datafusion.register(ctx)
            for arity in (3, 4):  # the floor: a Python UDF that does nothing but return its first argument
                ctx.register_udf(datafusion.udf(lambda first, *rest: first, [pa.float64()] * arity, pa.float64(),
                                                "immutable", f"first_of_{arity}"))
            ctx.register_record_batches("positions", [table.to_batches(max_chunksize=batch)])
            calls = {}
            for name, (udf, sql) in EXPRESSIONS.items():
                arguments = udf[udf.index("("):]
                calls[f"{name} udf"] = ctx.sql(f"SELECT sum({udf}) FROM positions").collect
                calls[f"{name} sql"] = ctx.sql(f"SELECT sum({sql}) FROM positions").collect
                calls[f"{name} floor"] = ctx.sql(
                    f"SELECT sum(first_of_{arguments.count(',') + 1}{arguments}) FROM positions").collect
            best = best_in_turns(calls, repeats)
            for name, (udf, sql) in EXPRESSIONS.items():
                ns = {kind: best[f"{name} {kind}"] / rows * 1e9 for kind in ("udf", "sql", "floor")}
                ratio = ns["udf"] / ns["sql"]
                worst[batch] = max(worst.get(batch, 0.0), ratio)
                lines.append(f"| {batch:,} | `{udf}` against `{sql}` | {ns['udf']:.1f} | {ns['sql']:.1f} | "
                             f"{ns['floor']:.1f} | {ratio:.2f}× |")
        same = ctx.sql("SELECT avg(CAST(forward_price_no_div(S0, r, tau) = S0 * exp(r * tau) AS INT)) AS v "
                       "FROM positions").to_pylist()[0]["v"]
    finally:
        pykoristar_vectorized.set_num_threads(threads)
    lines.append(f"\nThe floor is DataFusion's own cost of a Python UDF of as many arguments: per batch it hands "
                 "each column to Python through the Arrow C interface, takes the interpreter lock, calls, and "
                 "takes the result back. At the default batch size that alone is about half of the built-in "
                 "expression, so no Python UDF can come within 1.3× of it there; at 65,536 rows a batch it "
                 "shrinks to about a tenth. A UDF-heavy query gains from "
                 "`SessionConfig().with_batch_size(65536)`; below the floor only a native UDF goes (DataFusion's "
                 "FFI, as DuckDB's native engine does). "
                 f"DataFusion's built-in `S0 * exp(r * tau)` gives `forward_price_no_div`'s bits on {same:.2%} of "
                 "these rows (it calls the platform's `exp`).")
    if measured is not None:
        measured["datafusion"] = worst[DATAFUSION_BATCHES[-1]]
        measured["datafusion default batch"] = worst[DATAFUSION_BATCHES[0]]
    return "\n".join(lines)


def spark_table(rows=10_000_000, measured=None):
    """Spark local[2]: the Arrow UDF against Spark's built-in expression, and how often their bits differ."""
    from pyspark.sql import SparkSession, functions

    from pykoristar_vectorized import spark as koristar_spark

    os.environ["PYSPARK_PYTHON"] = sys.executable
    spark = (SparkSession.builder.master("local[2]").config("spark.driver.host", "127.0.0.1")
             .config("spark.driver.bindAddress", "127.0.0.1").config("spark.ui.enabled", "false")
             .config("spark.ui.showConsoleProgress", "false").getOrCreate())
    spark.sparkContext.setLogLevel("ERROR")
    try:
        koristar_spark.register(spark)
        frame = spark.range(rows).select(
            (functions.rand(1) * 100 + 50).alias("S0"), (functions.rand(2) * 100 + 50).alias("ST"),
            (functions.rand(3) * 0.1).alias("r"), (functions.rand(4) * 2).alias("tau")).cache()
        frame.count()
        frame.createOrReplaceTempView("positions")
        calls = {}
        for name, (udf, sql) in EXPRESSIONS.items():
            calls[f"{name} udf"] = spark.sql(f"SELECT sum({udf}) FROM positions").collect
            calls[f"{name} sql"] = spark.sql(f"SELECT sum({sql}) FROM positions").collect
        decimals = frame.select("ST", "r", "tau", functions.col("S0").cast("decimal(10,4)").alias("S0"))
        decimals.cache().count()
        decimals.createOrReplaceTempView("decimal_positions")
        calls["decimal column"] = spark.sql("SELECT sum(profit_simple(S0, ST, r, tau)) FROM decimal_positions").collect
        calls["double column"] = spark.sql(
            "SELECT sum(profit_simple(CAST(S0 AS DOUBLE), ST, r, tau)) FROM decimal_positions").collect
        calls["decimal literals"] = spark.sql("SELECT sum(profit_call(ST, 100.0, 5.0, 0.05, 1.0)) FROM positions").collect
        calls["double literals"] = spark.sql("SELECT sum(profit_call(ST, DOUBLE(100), DOUBLE(5), DOUBLE(0.05), "
                                             "DOUBLE(1))) FROM positions").collect
        best = best_in_turns(calls)
        decimals.unpersist()
        differ = spark.sql("SELECT avg(CAST(forward_price_no_div(S0, r, tau) != S0 * exp(r * tau) AS INT)) "
                           "FROM positions").collect()[0][0]
        frame.unpersist()
    finally:
        spark.stop()
    lines, worst = ratio_rows(best, rows, f"Spark `local[2]`, {rows:,} rows", "built-in expression")
    decimal = max(best["decimal column"] / best["double column"], best["decimal literals"] / best["double literals"])
    lines += ["", "| DECIMAL against DOUBLE, Spark `local[2]` | DECIMAL ns/row | DOUBLE ns/row | ratio |",
              "|---|---:|---:|---:|"]
    for what, a, b in (("a DECIMAL(10,4) column beside DOUBLE ones: `profit_simple(S0, ST, r, tau)`", "decimal column",
                        "double column"),
                       ("DECIMAL literals: `profit_call(ST, 100.0, 5.0, 0.05, 1.0)`", "decimal literals",
                        "double literals")):
        lines.append(f"| {what} | {best[a] / rows * 1e9:.1f} | {best[b] / rows * 1e9:.1f} | {best[a] / best[b]:.2f}× |")
    lines.append(f"\nSpark's built-in `S0 * exp(r * tau)` differs from `forward_price_no_div` (the platform's `exp`) "
                 f"in the last bit on {differ:.1%} of these rows.")
    if measured is not None:
        measured["spark"], measured["spark decimal"] = worst, decimal
    return "\n".join(lines)


def markdown():
    measured = {}
    arrow = arrow_table(measured=measured)
    duckdb = duckdb_table(measured=measured)
    native = native_table(measured=measured)
    spark = spark_table(measured=measured)
    ragged = ragged_table(measured=measured)
    datafusion = datafusion_table(measured=measured)
    targets = target_table([
        (what, TARGETS[key], measured[key], key not in AT_LEAST) for key, what in (
            ("native / sql", "DuckDB's native engine against DuckDB's SQL expression, 1 and 2 threads, 2·10^6 rows"),
            ("arrow engine / native", "DuckDB's Arrow engine against its native one (at least), 1 and 2 threads"),
            ("native ragged / sql", "DuckDB's native engine on a ragged list column against `list_sum(p) / D`"),
            ("duckdb", "DuckDB Arrow UDF against DuckDB's SQL expression, `threads=1`, 10^7 rows"),
            ("spark", "Spark UDF against Spark's built-in expression, `local[2]`, 10^7 rows"),
            ("datafusion", "DataFusion UDF against its built-in expression, one partition, batches of 65,536 rows, "
                           "10^7 rows"),
            ("spark decimal", "Spark, DECIMAL against DOUBLE (a column; literals), the worse"),
            ("ragged / equal", "DuckDB, a ragged list column against an equal-length one"),
            ("ragged / loop", "DuckDB, a ragged list column against a Python loop of scalar calls"),
            ("arrow", "Arrow arrays against NumPy arrays, 2,048 rows without nulls"))])
    floor = (f"\n\nDuckDB's own cost of an Arrow UDF, measured with one that returns its first argument, is already "
             f"{measured['duckdb floor']:.2f}× the SQL expression: per batch of 2,048 rows DuckDB converts the "
             "columns to Arrow, takes the interpreter lock, calls, and converts the result back. What the function "
             "adds on top is its formula and a few microseconds per batch (the Arrow table above).")
    return (targets + floor + "\n\n### DuckDB's native engine\n\n" + native
            + "\n\n### DuckDB's Arrow engine\n\n" + duckdb + "\n\n" + ragged + "\n\n### Spark\n\n" + spark
            + "\n\n### DataFusion\n\n" + datafusion
            + "\n\n### The lean Arrow path: one batch\n\n" + arrow + "\n")


def smoke():
    arrow_table(number=10)
    duckdb_table(rows=10_000)
    native_table(rows=10_000, repeats=1)
    spark_table(rows=10_000)
    ragged_table(rows=1_000)
    datafusion_table(rows=10_000, repeats=1)


if __name__ == "__main__":
    if "--smoke" in sys.argv:
        smoke()
    elif "--markdown" in sys.argv:
        with open(sys.argv[sys.argv.index("--markdown") + 1], "w") as output:
            output.write(markdown())
    else:
        print(markdown())
