"""Draw the payoffs of a call and a put at expiry, and the profit on the call, to a PNG.

Needs matplotlib: `pip install '.[chart]'` from a checkout. Usage:
    python examples/payoff_chart.py [output.png]     (default: docs/payoff_chart.png)
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")  # draw to a file; no screen needed
import matplotlib.pyplot as plt

from pykoristar import options

STRIKE, PREMIUM, RATE, YEARS = 100.0, 9.59, 0.05, 1.0


def main(output):
    prices = [50.0 + i * 0.5 for i in range(201)]
    call = [options.payoff_call(ST, STRIKE) for ST in prices]
    put = [options.payoff_put(ST, STRIKE) for ST in prices]
    profit = [options.profit_call(ST, STRIKE, PREMIUM, RATE, YEARS) for ST in prices]

    figure, axes = plt.subplots(figsize=(8, 4.5), dpi=100)
    axes.plot(prices, call, label="call payoff", linewidth=2)
    axes.plot(prices, put, label="put payoff", linewidth=2)
    axes.plot(prices, profit, label=f"call profit (premium {PREMIUM:g} grown at {RATE:.0%} for {YEARS:g} year)",
              linewidth=2, linestyle="--")
    axes.axhline(0.0, color="grey", linewidth=0.8)
    axes.axvline(STRIKE, color="grey", linewidth=0.8, linestyle=":")
    axes.set_title(f"European options struck at {STRIKE:g}, at expiry")
    axes.set_xlabel("price of the underlying at expiry (currency)")
    axes.set_ylabel("payoff or profit (currency)")
    axes.legend(loc="upper center")
    axes.grid(alpha=0.3)
    figure.tight_layout()
    figure.savefig(output)
    print(f"wrote {output}")


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).parents[1] / "docs" / "payoff_chart.png")
