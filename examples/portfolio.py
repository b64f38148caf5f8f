"""A book of positions on a Polars LazyFrame: each position valued by pykoristar, summed per book.

    python examples/portfolio.py [--positions N]

Generates positions (shares and calls, with their spot, strike, premium and rate), some of them
without a market price yet (a null), values each one at a scenario price in a year, and sums the
profit per book. A position without a price stays null and is left out of the sums, counted apart.
"""

import argparse

import numpy as np
import polars as pl

from pykoristar_vectorized import equity, options


def positions(count, seed=7):
    rng = np.random.default_rng(seed)
    spot = rng.uniform(20.0, 200.0, count)
    expiry_price = spot * np.exp(rng.normal(0.03, 0.25, count))
    return pl.LazyFrame({
        "book": rng.choice(["rates desk", "equity desk", "volatility desk"], count),
        "kind": rng.choice(["shares", "call"], count, p=[0.6, 0.4]),
        "quantity": rng.integers(1, 500, count).astype(np.float64),
        "S0": spot,
        # a fifth of the positions have no price at expiry yet: a null, never a zero
        "ST": pl.Series(expiry_price).scatter(np.flatnonzero(rng.random(count) < 0.2), None),
        "K": np.round(spot * rng.uniform(0.9, 1.1, count), 2),
        "premium": spot * rng.uniform(0.02, 0.08, count),
        "r": rng.uniform(0.02, 0.05, count),
        "tau": 1.0,
    })


def valued(book):
    per_unit = (
        pl.when(pl.col("kind") == "call")
        .then(options.profit_call(pl.col("ST"), pl.col("K"), pl.col("premium"), pl.col("r"), pl.col("tau")))
        .otherwise(equity.profit_simple(pl.col("S0"), pl.col("ST"), pl.col("r"), pl.col("tau")))
    )
    return book.with_columns(profit=per_unit * pl.col("quantity"))


def per_book(book):
    return (
        valued(book)
        .group_by("book")
        .agg(
            positions=pl.len(),
            priced=pl.col("profit").count(),
            unpriced=pl.col("profit").null_count(),
            profit=pl.col("profit").sum(),
            worst=pl.col("profit").min(),
            best=pl.col("profit").max(),
        )
        .sort("book")
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--positions", type=int, default=10_000)
    count = parser.parse_args().positions
    summary = per_book(positions(count)).collect()
    print(f"Profit in a year per book, {count:,} generated positions (shares and calls; a null price stays null)")
    with pl.Config(tbl_hide_dataframe_shape=True, tbl_hide_column_data_types=True, float_precision=2,
                   thousands_separator=",", tbl_width_chars=120):
        print(summary)


if __name__ == "__main__":
    main()
