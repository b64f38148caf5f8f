"""A short tour of pykoristar: a worked example per area, printed as tables."""

import pykoristar
from pykoristar import equity


def table(title, rows):
    print(title)
    width = max(len(label) for label, _ in rows)
    for label, value in rows:
        print(f"  {label:<{width}}  {value}")
    print()


def main():
    print(pykoristar.__doc__)
    print()
    table(
        "Equity: a holding of 250 shares in a company of 1,000 shares at 40.00",
        [
            ("market_cap(1000, 40.0)", f"{equity.market_cap(1000, 40.0):,.2f}  (currency)"),
            ("ownership_fraction(250, 1000)", f"{equity.ownership_fraction(250, 1000):.2%}"),
            ("return_simple(44.0, 40.0)", f"{equity.return_simple(44.0, 40.0):.2%}  (one period)"),
            ("profit_simple(40.0, 44.0, 0.05, 1.0)",
             f"{equity.profit_simple(40.0, 44.0, 0.05, 1.0):.4f}  (per share, after a year at 5%)"),
            ("profit_with_costs(40.0, 44.0, 0.05, 1.0, 1.2, 40.5)",
             f"{equity.profit_with_costs(40.0, 44.0, 0.05, 1.0, 1.2, 40.5):.4f}  (dividend 1.20, outlay 40.50)"),
        ],
    )
    try:
        equity.ownership_fraction(250, 0)
    except ValueError as error:
        print(f"ownership_fraction(250, 0) raises ValueError: {error}")


if __name__ == "__main__":
    main()
