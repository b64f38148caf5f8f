"""A guided tour of pykoristar: one worked example per area, printed as tables.

Run it with `make demo`, or `python examples/tour.py` where pykoristar is installed.
"""

import re

import numpy as np

from pykoristar import equity, forwards, options, rates
from pykoristar_vectorized import options as array_options
from pykoristar_vectorized import sensitivities


NUMBER = re.compile(r"^-?[0-9][0-9,.]*(e[-+][0-9]+)?( %)?$")


def table(title, header, rows):
    """Print rows under a title: numbers right-aligned, text left-aligned."""
    widths = [max(len(cell) for cell in column) for column in zip(header, *rows)]
    numeric = [bool(NUMBER.match(cell)) for cell in rows[0]]

    def line(cells):
        return "  ".join(
            cell.rjust(width) if right else cell.ljust(width)
            for cell, width, right in zip(cells, widths, numeric)
        ).rstrip()

    print(title)
    print("  " + line(header))
    print("  " + "  ".join("-" * width for width in widths))
    for row in rows:
        print("  " + line(row))
    print()


def money(value):
    return f"{value:,.4f}"


def percent(value, digits=4):
    return f"{value * 100:.{digits}f} %"


def binomial_replication():
    S0, Su, Sd, K, r = 100.0, 120.0, 90.0, 100.0, 0.05
    Cu, Cd = options.payoff_binomial_call(Su, Sd, K)
    Delta = options.hedge_ratio_binomial(Cu, Cd, Su, Sd)
    B_hat = options.loan_binomial(Cu, Cd, Su, Sd, r)
    table(
        f"Options: a call struck at {K:g} on a share at {S0:g} that moves to {Su:g} or {Sd:g} in a year, r = 5 %",
        ["step", "function", "value", "unit"],
        [
            ["payoff, up state", "payoff_binomial_call", money(Cu), "currency"],
            ["payoff, down state", "payoff_binomial_call", money(Cd), "currency"],
            ["hedge ratio", "hedge_ratio_binomial", f"{Delta:.6f}", "shares"],
            ["loan (simple interest)", "loan_binomial", money(B_hat), "currency"],
            ["replication price: Delta * S0 - loan today", "price_binomial_one_period, tau=0",
             money(options.price_binomial_one_period(S0, Delta, B_hat, r, tau=0.0)), "currency"],
            ["  the same, loan grown a year by (1 + r)", "price_binomial_one_period, tau=1",
             money(options.price_binomial_one_period(S0, Delta, B_hat, r)), "currency"],
            ["risk-neutral price", "price_risk_neutral_one_period",
             money(options.price_risk_neutral_one_period(S0, Su, Sd, Cu, Cd, r)), "currency"],
        ],
    )
    print("  Both prices are right: loan_binomial discounts the loan by simple interest, 1 + r, while the\n"
          "  risk-neutral price grows and discounts by exp(r * tau); with tau = 1 (the default) the replication\n"
          "  price is the portfolio net of the loan repaid at expiry, not a price today.\n")


def forward_prices():
    S, r, tau = 100.0, 0.05, 1.0
    table(
        f"Forwards: spot {S:g}, r = 5 % continuously compounded, delivery in {tau:g} year",
        ["income on the asset", "function", "forward price (currency)"],
        [
            ["none", "forward_price_no_div", money(forwards.forward_price_no_div(S, r, tau))],
            ["a dividend of 5.00 now", "forward_price_with_div",
             money(forwards.forward_price_with_div(S, 5.0, r, tau))],
            ["a yield of 2 % a year", "forward_price_cont_yield",
             money(forwards.forward_price_cont_yield(S, r, 0.02, tau))],
        ],
    )


def compounding():
    p0, r, years = 100.0, 0.05, 2.0
    rows = [
        [f"{m} a year", "compound_discrete", money(rates.compound_discrete(p0, r, m, years))]
        for m in (1, 4, 12, 365)
    ]
    rows.append(["continuously", "compound_continuous", money(rates.compound_continuous(p0, r, years))])
    table(f"Rates: {p0:g} growing at 5 % for {years:g} years", ["compounded", "function", "amount (currency)"], rows)

    rows = []
    for m in (1, 2, 4, 12, 365):
        continuous = rates.nominal_to_continuous(r, m)
        back = rates.continuous_to_nominal(continuous, m)
        rows.append([f"{m} a year", percent(continuous, 6), percent(back, 6), f"{back - r:.1e}"])
    table(
        "Rates: 5 % nominal to a continuous rate and back (nominal_to_continuous, then continuous_to_nominal)",
        ["compounded", "continuous rate", "nominal again", "round-trip error"],
        rows,
    )


def index_step():
    prices_prev, prices_now = [52.0, 31.5, 120.25], [54.6, 30.87, 126.2625]
    shares = [100.0, 400.0, 50.0]
    caps_prev = [p * n for p, n in zip(prices_prev, shares)]
    caps_now = [p * n for p, n in zip(prices_now, shares)]
    table(
        "Equity: one day of a three-stock index (prices 52.00, 31.50, 120.25 move +5 %, -2 %, +5 %)",
        ["index", "function", "level (points)"],
        [
            ["price-weighted, divisor 2.0", "index_price_weighted",
             money(equity.index_price_weighted(prices_now, 2.0))],
            ["cap-weighted, from 1000", "index_cap_weighted",
             money(equity.index_cap_weighted(1000.0, caps_now, caps_prev))],
            ["Value Line geometric, from 1000", "index_value_line_geo",
             money(equity.index_value_line_geo(1000.0, prices_now, prices_prev))],
            ["Value Line arithmetic, from 1000", "index_value_line_arith",
             money(equity.index_value_line_arith(1000.0, prices_now, prices_prev))],
        ],
    )


def dividend_discount():
    dividends = [2.0, 2.1, 2.2]
    table(
        "Equity: valuing a share from its dividends at r = 10 % a year (values in currency)",
        ["model", "function", "value"],
        [
            ["one year: dividend 2.00, then 50.00", "ddm_single_period", money(equity.ddm_single_period(2.0, 50.0, 0.1))],
            ["three dividends, then 55.00", "ddm_multi_period", money(equity.ddm_multi_period(dividends, 55.0, 0.1))],
            ["the three dividends alone", "ddm_infinite", money(equity.ddm_infinite(dividends, 0.1))],
            ["2.00 growing at 5 % for ever", "ddm_gordon_growth", money(equity.ddm_gordon_growth(2.0, 0.1, 0.05))],
            ["cost of equity: 2.00 + 55.00 on 50.00", "cost_of_equity",
             percent(equity.cost_of_equity(2.0, 55.0, 50.0), 2)],
        ],
    )


def bond_duration():
    """A price's partial derivative comes with the price: a zero-coupon bond's modified duration."""
    F, y, m, T = 100.0, 0.04, 2, 10.0
    bond = sensitivities(rates.compound_discrete, F, y, m, -T)  # P = F (1 + y/m)^(-m T)
    price, slope = float(bond.value), float(bond.partials["r"])
    table(
        f"Sensitivities: a {T:g}-year zero-coupon bond of {F:g} at y = 4 % compounded twice a year, in one call\n"
        f">>> pykoristar_vectorized.sensitivities(rates.compound_discrete, {F:g}, y, {m}, -{T:g})",
        ["quantity", "from", "value"],
        [
            ["price", ".value", money(price)],
            ["dP/dy", '.partials["r"]', money(slope)],
            ["modified duration, -dP/dy / P", "the two above", f"{-slope / price:.6f}"],
            ["  closed form T / (1 + y/m)", "", f"{T / (1 + y / m):.6f}"],
        ],
    )


def an_error():
    print("Guarded inputs raise ValueError with a short message:")
    print(">>> equity.ddm_gordon_growth(2.0, 0.05, 0.06)")
    try:
        equity.ddm_gordon_growth(2.0, 0.05, 0.06)
    except ValueError as error:
        print(f"ValueError: {error}")


def arrays():
    """One call of the array module over a grid: every price at expiry against every strike."""
    prices = np.array([80.0, 90.0, 100.0, 110.0, 120.0])
    strikes = np.array([90.0, 100.0, 110.0])
    premiums = np.array([14.0, 8.0, 4.0])
    profit = array_options.profit_call(prices[:, None], strikes, premiums, 0.05, 1.0)
    table(
        "Arrays: profit of a one-year call at r = 5 % for each price at expiry and strike, in one call\n"
        ">>> pykoristar_vectorized.options.profit_call(prices[:, None], strikes, premiums, 0.05, 1.0)",
        ["price at expiry"] + [f"K {strike:g} (premium {premium:g})" for strike, premium in zip(strikes, premiums)],
        [[money(price)] + [money(value) for value in row] for price, row in zip(prices, profit)],
    )


def main():
    binomial_replication()
    forward_prices()
    compounding()
    index_step()
    dividend_discount()
    bond_duration()
    an_error()
    print()
    arrays()


if __name__ == "__main__":
    main()
