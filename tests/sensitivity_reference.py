"""Exact partial derivatives for the sensitivities' accuracy: each formula in mpmath at 50 digits,
differentiated by mpmath, on arguments drawn from the usual ranges of finance.

`worst_errors(draws)` gives each function's worst relative error of its partials against the exact
ones; test_sensitivities.py bounds it, and scripts/sensitivities-accuracy writes it into the
manual's table.
"""

import math

import mpmath
import numpy as np

from pykoristar_vectorized import _catalogue

mpmath.mp.dps = 50
mp = mpmath.mp


def _mean(values):
    return mp.fsum(values) / len(values)


# The mathematical functions, not the core's order of operations: what the partials are of.
EXACT = {
    "market_cap": lambda shares_outstanding, price: shares_outstanding * price,
    "ownership_fraction": lambda shares_owned, shares_outstanding: shares_owned / shares_outstanding,
    "return_simple": lambda Pt, Pt_prev: Pt / Pt_prev - 1,
    "index_price_weighted": lambda prices, D: mp.fsum(prices) / D,
    "index_cap_weighted": lambda prev_index, caps_now, caps_prev, J: mp.fsum(caps_now) / (mp.fsum(caps_prev) + J)
    * prev_index,
    "index_value_line_geo": lambda prev_index, prices_now, prices_prev: mp.fprod(
        a / b for a, b in zip(prices_now, prices_prev)) ** (mp.mpf(1) / len(prices_now)) * prev_index,
    "index_value_line_arith": lambda prev_index, prices_now, prices_prev: _mean(
        [a / b for a, b in zip(prices_now, prices_prev)]) * prev_index,
    "profit_simple": lambda S0, ST, r, tau: ST - S0 * mp.exp(r * tau),
    "profit_with_costs": lambda S0, ST, r, tau, D_tau, C0: ST + D_tau - C0 * mp.exp(r * tau),
    "ddm_single_period": lambda D1, S1, r: (D1 + S1) / (1 + r),
    "ddm_multi_period": lambda dividends, ST, r: mp.fsum(d / (1 + r) ** t for t, d in enumerate(dividends, 1))
    + ST / (1 + r) ** len(dividends),
    "ddm_infinite": lambda dividends, r: mp.fsum(d / (1 + r) ** t for t, d in enumerate(dividends, 1)),
    "cost_of_equity": lambda D1, S1, S0: (D1 + S1) / S0 - 1,
    "ddm_gordon_growth": lambda D1, r, g: D1 / (r - g),
    "payoff_call": lambda ST, K: max(ST - K, 0),
    "payoff_put": lambda ST, K: max(K - ST, 0),
    "payoff_asian_call": lambda average_price, K: max(average_price - K, 0),
    "hedge_ratio_binomial": lambda Cu, Cd, Su, Sd: (Cu - Cd) / (Su - Sd),
    "loan_binomial": lambda Cu, Cd, Su, Sd, r: ((Cu - Cd) / (Su - Sd) * Sd - Cd) / (1 + r),
    "price_binomial_one_period": lambda S0, Delta, B_hat, r, tau: Delta * S0 - B_hat * (1 + r) ** tau,
    "price_risk_neutral_one_period": lambda S0, Su, Sd, Cu, Cd, r, tau: mp.exp(-r * tau) * (
        (mp.exp(r * tau) - Sd / S0) / (Su / S0 - Sd / S0) * (Cu - Cd) + Cd),
    "profit_call": lambda ST, K, premium, r, tau: max(ST - K, 0) - premium * mp.exp(r * tau),
    "forward_price_no_div": lambda S, r, tau: S * mp.exp(r * tau),
    "forward_price_with_div": lambda S, D, r, tau: (S - D) * mp.exp(r * tau),
    "forward_price_cont_yield": lambda S, r, q, tau: S * mp.exp((r - q) * tau),
    "compound_discrete": lambda p0, r, m, years: p0 * (1 + r / m) ** (m * years),
    "compound_continuous": lambda p0, r, t: p0 * mp.exp(r * t),
    "roll_forward_cont": lambda P_t, r, tau: P_t * mp.exp(r * tau),
    "roll_back_cont": lambda P_t, r, tau: P_t * mp.exp(-r * tau),
    "nominal_to_continuous": lambda R, m: m * mp.log(1 + R / m),
    "continuous_to_nominal": lambda r, m: m * (mp.exp(r / m) - 1),
}

DIFFERENTIABLE = [row for row in _catalogue.FUNCTIONS if row.partials]


def _rate(rng):
    """A rate as markets quote them: from a basis point to 25 %, of either sign, some tiny."""
    magnitude = 10 ** rng.uniform(-4, math.log10(0.25))
    return magnitude if rng.random() < 0.8 else -magnitude / 5


# Periods a year as markets count them: an integer parameter's draw (the row gives its kind), and
# a float m's.
_COUNTS = [1, 2, 4, 12, 52, 365]

# A draw per parameter name, in the units of finance; a function's own constraints follow.
_BY_NAME = {
    **dict.fromkeys(("r", "R", "q", "g"), _rate),
    **dict.fromkeys(("tau", "t", "years"), lambda rng: rng.uniform(0.05, 30)),
    "m": lambda rng: float(rng.choice(_COUNTS)),
    "J": lambda rng: rng.uniform(-50, 50),
    "Delta": lambda rng: rng.uniform(0.05, 1),
    "D_tau": lambda rng: rng.uniform(0, 10),
}


def _amount(rng):
    return 10 ** rng.uniform(0, 3)


def _constrained(name, call, rng):
    """The arguments of `name` moved into its usual region: a growth below its rate, up and down
    states about the spot with call payoffs struck between them, a payoff away from its kink."""
    if name == "ddm_gordon_growth":
        call["g"] = call["r"] - abs(_rate(rng)) - 1e-3
    if name in ("hedge_ratio_binomial", "loan_binomial", "price_risk_neutral_one_period"):
        spot = call.get("S0", _amount(rng))
        call["Su"], call["Sd"] = spot * rng.uniform(1.05, 1.5), spot * rng.uniform(0.6, 0.95)
        strike = rng.uniform(call["Sd"], call["Su"])
        call["Cu"], call["Cd"] = call["Su"] - strike, 0.0
        if name == "price_risk_neutral_one_period":  # no arbitrage: d < exp(r tau) < u
            call["tau"] = rng.uniform(0.05, 2)
            call["r"] = abs(call["r"]) / 5
    if name in ("payoff_call", "payoff_put", "payoff_asian_call", "profit_call"):
        first = "average_price" if name == "payoff_asian_call" else "ST"
        call[first] = call["K"] * rng.choice([rng.uniform(0.5, 0.95), rng.uniform(1.05, 1.5)])
    if name == "forward_price_with_div":
        call["D"] = call["S"] * rng.uniform(0, 0.1)
    if name == "cost_of_equity":
        call["S0"] = call["S1"] * rng.uniform(0.5, 1.5)
    return call


def usual_call(row, rng):
    """One call of `row` with every argument in its usual range: {parameter name: argument}."""
    call = {}
    length = int(rng.integers(1, 9))
    for parameter in row.parameters:
        if parameter.kind == "series":
            call[parameter.name] = [_amount(rng) for _ in range(length)]
        elif parameter.kind == "integer":
            call[parameter.name] = int(rng.choice(_COUNTS))
        else:
            call[parameter.name] = _BY_NAME.get(parameter.name, _amount)(rng)
    return _constrained(row.name, call, rng)


def exact_partials(row, call):
    """{parameter name: the exact partial (a list for a series)}, by mpmath at 50 digits."""
    exact = EXACT[row.name]
    arguments = {name: [mp.mpf(v) for v in value] if isinstance(value, list) else
                 value if isinstance(value, int) else mp.mpf(value) for name, value in call.items()}
    partials = {}
    for parameter in row.partials:
        def at(x, name=parameter.name, index=None):
            moved = dict(arguments)
            if index is None:
                moved[name] = x
            else:
                moved[name] = list(moved[name])
                moved[name][index] = x
            return exact(**moved)

        if parameter.kind == "series":
            partials[parameter.name] = [
                mp.diff(lambda x, i=i: at(x, index=i), arguments[parameter.name][i])
                for i in range(len(arguments[parameter.name]))]
        else:
            partials[parameter.name] = mp.diff(at, arguments[parameter.name])
    return partials


def relative_error(computed, exact):
    """|computed - exact| / |exact|; an exact zero must be computed as zero."""
    if exact == 0:
        return 0.0 if computed == 0 else math.inf
    return float(abs((mp.mpf(computed) - exact) / exact))


def worst_errors(draws, seed=2026):
    """{function name: (worst relative error of any partial, the parameter it was of)} over
    `draws` usual calls per function."""
    from pykoristar_vectorized import sensitivities

    rng = np.random.default_rng(seed)
    worst = {}
    for row in DIFFERENTIABLE:
        error, where = 0.0, row.partials[0].name
        for _ in range(draws):
            call = usual_call(row, rng)
            computed = sensitivities(row.scalar, **call).partials
            for name, exact in exact_partials(row, call).items():
                got = np.atleast_1d(computed[name])
                for value, reference in zip(got, exact if isinstance(exact, list) else [exact]):
                    e = relative_error(float(value), reference)
                    if e > error:
                        error, where = e, name
        worst[row.name] = (error, where)
    return worst
