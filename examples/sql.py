"""Which books made money? A parquet file of positions, answered in SQL with DuckDB.

The positions (stocks and calls, some not yet priced at expiry) are generated into a parquet
file; DuckDB reads it, and the pykoristar functions registered in the connection value each
position in the query itself:

    python examples/sql.py                      # 1,000,000 positions
    python examples/sql.py --positions 10_000_000 --output positions.parquet

Unpriced positions (a NULL expiry price) stay NULL through the functions and are counted apart.
Needs `pip install '.[duckdb]'` (which brings PyArrow).
"""

import argparse
import pathlib
import tempfile
import time

import numpy as np
import pyarrow as pa
import pyarrow.parquet as pq

from pykoristar_vectorized import duckdb as koristar_duckdb

BOOKS = ["rates", "growth", "value", "income", "macro"]

QUERY = """
SELECT book,
       count(*)                                              AS positions,
       count(*) FILTER (WHERE ST IS NULL)                    AS unpriced,
       sum(quantity * CASE kind
             WHEN 'call' THEN profit_call(ST, K, premium, r, tau)
             ELSE profit_simple(S0, ST, r, tau) END)         AS profit,
       sum(quantity * forward_price_no_div(S0, r, tau))      AS forward_value
FROM read_parquet(?)
GROUP BY book
ORDER BY profit DESC
"""


def write_positions(path, count, seed=7):
    rng = np.random.default_rng(seed)
    spot = rng.uniform(20.0, 400.0, count)
    expiry = spot * np.exp(rng.normal(0.04, 0.25, count))
    priced = rng.random(count) > 0.02
    table = pa.table({
        "book": pa.array(rng.choice(BOOKS, count)),
        "kind": pa.array(rng.choice(["stock", "call"], count, p=[0.6, 0.4])),
        "S0": spot,
        "ST": pa.array(expiry, mask=~priced),
        "K": np.round(spot * rng.uniform(0.9, 1.2, count), 2),
        "premium": np.round(spot * rng.uniform(0.02, 0.1, count), 2),
        "r": rng.uniform(0.01, 0.06, count),
        "tau": rng.choice([0.25, 0.5, 1.0], count),
        "quantity": rng.integers(1, 500, count).astype(np.float64),
    })
    pq.write_table(table, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--positions", type=lambda text: int(text.replace("_", "")), default=1_000_000)
    parser.add_argument("--output", type=pathlib.Path, help="keep the parquet file here")
    arguments = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        path = arguments.output or pathlib.Path(work, "positions.parquet")
        write_positions(path, arguments.positions)
        con = koristar_duckdb.connect()  # the native engine
        start = time.perf_counter()
        rows = con.execute(QUERY, [str(path)]).fetchall()
        seconds = time.perf_counter() - start

    print(f"Profit by book over {arguments.positions:,} positions ({seconds:.2f} s in DuckDB)")
    print(f"  {'book':<8} {'positions':>10} {'unpriced':>9} {'profit':>16} {'forward value':>18}")
    for book, positions, unpriced, profit, forward_value in rows:
        print(f"  {book:<8} {positions:>10,} {unpriced:>9,} {profit:>16,.2f} {forward_value:>18,.2f}")


if __name__ == "__main__":
    main()
