"""Exact partial derivatives for the sensitivities' accuracy: each formula in mpmath at 50 digits,
differentiated by mpmath, on arguments drawn from the usual ranges of finance; and at wide
magnitudes, by the chain rule in mpmath (`Jet`) at the precision their cancellations need.

`worst_errors(draws)` gives each function's worst relative error of its partials against the exact
ones; test_sensitivities.py bounds it, and scripts/sensitivities-accuracy writes it into the
manual's table.
"""

import math
import sys

import mpmath
import numpy as np

from pykoristar_vectorized import _catalogue

mpmath.mp.dps = 50
mp = mpmath.mp


def _mean(values):
    return _fsum(values) / len(values)


class Jet:
    """A number and its partials by every parameter of a call (a series' one per element), in mpmath
    at its precision: the formula's derivative by the chain rule, with no step to choose, so it is
    exact over any magnitudes wherever the precision covers their cancellations."""

    __slots__ = ("value", "d")

    def __init__(self, value, d):
        self.value, self.d = value, d

    def _with(self, value, scale):  # a function of this one alone: each partial times its derivative
        return Jet(value, [scale * d for d in self.d])

    def __add__(self, other):
        if isinstance(other, Jet):
            return Jet(self.value + other.value, [a + b for a, b in zip(self.d, other.d)])
        return Jet(self.value + other, self.d)

    __radd__ = __add__

    def __neg__(self):
        return Jet(-self.value, [-d for d in self.d])

    def __sub__(self, other):
        return self + -other

    def __rsub__(self, other):
        return -self + other

    def __mul__(self, other):
        if isinstance(other, Jet):
            return Jet(self.value * other.value, [a * other.value + self.value * b for a, b in zip(self.d, other.d)])
        return self._with(self.value * other, other)

    __rmul__ = __mul__

    def __truediv__(self, other):
        if isinstance(other, Jet):
            value = self.value / other.value
            return Jet(value, [(a - value * b) / other.value for a, b in zip(self.d, other.d)])
        return self._with(self.value / other, 1 / mp.mpf(other))

    def __rtruediv__(self, other):
        return Jet(mp.mpf(other), [0] * len(self.d)) / self

    def __pow__(self, other):
        if isinstance(other, Jet):
            if any(other.d):  # the exponent varies: x^y = exp(y log x), for x > 0 only
                if self.value <= 0:
                    raise Undefined
                return exp(other * log(self))
            other = other.value
        return self._with(self.value ** other, other * self.value ** (other - 1) if other != 0 else 0)

    def __lt__(self, other):
        return self.value < (other.value if isinstance(other, Jet) else other)

    def __gt__(self, other):
        return self.value > (other.value if isinstance(other, Jet) else other)


class Undefined(ArithmeticError):
    """A partial the real formula does not have at a call (the exponent's, over a base <= 0)."""


_reach = [0.0]  # the largest |x| of an e^x in the call at hand, for its precision (exact_jet)


def exp(x):
    if isinstance(x, Jet):
        # Below e^-4096 nothing that arguments of 1e+-250 multiply reaches a normal double, and mpmath
        # takes long over the exact tininess of e^-1e200: it is taken as e^-4096.
        _reach[0] = max(_reach[0], min(float(abs(x.value)), 745.0))  # a double's e^x ends there
        value = mp.exp(max(x.value, -4096))
        return x._with(value, value)
    return mp.exp(x)


def log(x):
    if isinstance(x, Jet):
        if x.value <= 0:
            raise Undefined
        return x._with(mp.log(x.value), 1 / x.value)
    return mp.log(x)


def _fsum(values):
    values = list(values)
    return sum(values[1:], values[0]) if any(isinstance(v, Jet) for v in values) else mp.fsum(values)


def _fprod(values):
    values = list(values)
    product = values[0]
    for v in values[1:]:
        product = product * v
    return product


# The mathematical functions, not the core's order of operations: what the partials are of.
EXACT = {
    "market_cap": lambda shares_outstanding, price: shares_outstanding * price,
    "ownership_fraction": lambda shares_owned, shares_outstanding: shares_owned / shares_outstanding,
    "return_simple": lambda Pt, Pt_prev: Pt / Pt_prev - 1,
    "index_price_weighted": lambda prices, D: _fsum(prices) / D,
    "index_cap_weighted": lambda prev_index, caps_now, caps_prev, J: _fsum(caps_now) / (_fsum(caps_prev) + J)
    * prev_index,
    "index_value_line_geo": lambda prev_index, prices_now, prices_prev: _fprod(
        a / b for a, b in zip(prices_now, prices_prev)) ** (mp.mpf(1) / len(prices_now)) * prev_index,
    "index_value_line_arith": lambda prev_index, prices_now, prices_prev: _mean(
        [a / b for a, b in zip(prices_now, prices_prev)]) * prev_index,
    "profit_simple": lambda S0, ST, r, tau: ST - S0 * exp(r * tau),
    "profit_with_costs": lambda S0, ST, r, tau, D_tau, C0: ST + D_tau - C0 * exp(r * tau),
    "ddm_single_period": lambda D1, S1, r: (D1 + S1) / (1 + r),
    "ddm_multi_period": lambda dividends, ST, r: _fsum(d / (1 + r) ** t for t, d in enumerate(dividends, 1))
    + ST / (1 + r) ** len(dividends),
    "ddm_infinite": lambda dividends, r: _fsum(d / (1 + r) ** t for t, d in enumerate(dividends, 1)),
    "cost_of_equity": lambda D1, S1, S0: (D1 + S1) / S0 - 1,
    "ddm_gordon_growth": lambda D1, r, g: D1 / (r - g),
    "payoff_call": lambda ST, K: max(ST - K, 0),
    "payoff_put": lambda ST, K: max(K - ST, 0),
    "payoff_asian_call": lambda average_price, K: max(average_price - K, 0),
    "hedge_ratio_binomial": lambda Cu, Cd, Su, Sd: (Cu - Cd) / (Su - Sd),
    "loan_binomial": lambda Cu, Cd, Su, Sd, r: ((Cu - Cd) / (Su - Sd) * Sd - Cd) / (1 + r),
    "price_binomial_one_period": lambda S0, Delta, B_hat, r, tau: Delta * S0 - B_hat * (1 + r) ** tau,
    "price_risk_neutral_one_period": lambda S0, Su, Sd, Cu, Cd, r, tau: exp(-r * tau) * (
        (exp(r * tau) - Sd / S0) / (Su / S0 - Sd / S0) * (Cu - Cd) + Cd),
    "profit_call": lambda ST, K, premium, r, tau: max(ST - K, 0) - premium * exp(r * tau),
    "forward_price_no_div": lambda S, r, tau: S * exp(r * tau),
    "forward_price_with_div": lambda S, D, r, tau: (S - D) * exp(r * tau),
    "forward_price_cont_yield": lambda S, r, q, tau: S * exp((r - q) * tau),
    "compound_discrete": lambda p0, r, m, years: p0 * (1 + r / m) ** (m * years),
    "compound_continuous": lambda p0, r, t: p0 * exp(r * t),
    "roll_forward_cont": lambda P_t, r, tau: P_t * exp(r * tau),
    "roll_back_cont": lambda P_t, r, tau: P_t * exp(-r * tau),
    "nominal_to_continuous": lambda R, m: m * log(1 + R / m),
    "continuous_to_nominal": lambda r, m: m * (exp(r / m) - 1),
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


# Wide magnitudes: every value parameter log-uniform over 1e-250..1e250, or one time in three over
# 10..100, of either sign: two of those multiplied (r tau) put a growth e^(r tau) at the edges of a
# double's range and beyond, where the amounts of the wide draw may still bring a partial back.
UNIT = 2.0**-53
NORMAL = (sys.float_info.min, sys.float_info.max)


def _wide(rng):
    exponent = rng.uniform(1, 2) if rng.random() < 1 / 3 else rng.uniform(-250, 250)
    return float(10 ** exponent) * float(rng.choice((-1.0, 1.0)))


def wide_call(row, rng):
    """One call of `row` with its values of any magnitude and sign (`_wide`; a geometric mean's prices
    positive), series of 1 to 4 elements, integers of any size that fits 32 bits."""
    call = {}
    length = int(rng.integers(1, 5))
    for parameter in row.parameters:
        if parameter.kind == "series":
            call[parameter.name] = [_wide(rng) for _ in range(length)]
        elif parameter.kind == "integer":
            call[parameter.name] = int(rng.choice((-1, 1))) * min(2**31 - 1, round(10 ** rng.uniform(0, 9.4)))
        else:
            call[parameter.name] = _wide(rng)
    if row.name == "index_value_line_geo":
        call = {name: [abs(v) for v in value] if isinstance(value, list) else value for name, value in call.items()}
    return call


def _flat(call):
    return [v for value in call.values() if not isinstance(value, int)
            for v in (value if isinstance(value, list) else [value])]


def exact_jet(row, call):
    """(the exact value, [each exact partial, a series' one per element]), or None where a partial
    is not defined. The precision covers the cancellation of terms as far apart as the arguments
    and 1 are, three times over, and as far as the growths e^x are from 1, twice over (e^x e^-x
    cancels in the risk-neutral price): a call whose growths reach farther is taken again."""
    # 1 among them: the formulas' own constants (1 + r) cancel with the arguments too.
    magnitudes = [abs(v) for v in _flat(call) + [v for v in call.values() if isinstance(v, int)] if v != 0] + [1.0]
    spread = math.log10(max(magnitudes)) - math.log10(min(magnitudes))
    reach = 0.0
    while True:
        _reach[0] = 0.0
        result = _jet_at(row, call, int(60 + 3 * spread + 2 * reach / math.log(10)))
        reached = _reach[0] if _reach[0] > 12 else 0.0  # what 60 digits hold anyway
        if reached <= reach:
            return result
        reach = reached


def _jet_at(row, call, digits):
    count = len(_flat(call))
    with mp.workdps(digits):
        arguments, k = {}, 0

        def seed(x):
            nonlocal k
            d = [0] * count
            d[k] = 1
            k += 1
            return Jet(mp.mpf(x), d)

        for parameter in row.parameters:
            value = call[parameter.name]
            arguments[parameter.name] = ([seed(v) for v in value] if parameter.kind == "series" else
                                         value if parameter.kind == "integer" else seed(value))
        try:
            result = EXACT[row.name](**arguments)
        except Undefined:
            return None
    if not isinstance(result, Jet):
        return mp.mpf(result), [mp.mpf(0)] * count
    return result.value, [mp.mpf(d) for d in result.d]


# A growth (1 + x)^N whose base rounds: its relative error is up to N ulps of the base's rounding,
# the value's own (compound_discrete's in the usual ranges too), and each partial built on it has it.
ROUNDED_GROWTH = {
    "compound_discrete": lambda call: call["m"] * call["years"],
    "price_binomial_one_period": lambda call: call["tau"],
}


def _is_normal(x):
    return NORMAL[0] <= abs(x) <= NORMAL[1]


def wide_scan(row, draws, rng):
    """Over `draws` calls at wide magnitudes whose value is finite: (the partials checked, those of
    the wrong kind as (call, index, computed, exact), and the worst (error, index, call) of a partial
    in units of the value's own error), where a partial checked is one whose exact value is a
    nonzero normal double, and of the wrong kind computed as 0, infinite, NaN or of the other sign.

    The value's own error is the larger of what its conditioning allows, max(1, sum |x f_x| / |f|)
    units in the last place, and what it has (where it and its exact value are normal): a partial
    built on the value, or on the same rounded intermediates, carries it; so do those of a growth
    whose base rounds (`ROUNDED_GROWTH`)."""
    from pykoristar_vectorized import sensitivities

    checked, wrong, worst = 0, [], (0.0, None, None)
    for _ in range(draws):
        call = wide_call(row, rng)
        try:
            result = sensitivities(row.scalar, **call)
        except ValueError:
            continue
        value = float(result.value)
        if not math.isfinite(value):
            continue
        exact = exact_jet(row, call)
        if exact is None:
            continue
        exact_value, exact_partials = exact
        computed = [float(v) for p in result.partials.values() for v in np.atleast_1d(p)]
        x = _flat(call)
        condition = (mp.fsum(abs(a * d) for a, d in zip(x, exact_partials)) / abs(exact_value)
                     if exact_value != 0 else mp.inf)
        own = UNIT * max(1.0, float(condition), abs(ROUNDED_GROWTH.get(row.name, lambda _: 0)(call)))
        if _is_normal(value) and _is_normal(exact_value):
            own = max(own, float(abs((value - exact_value) / exact_value)))
        for index, (got, reference) in enumerate(zip(computed, exact_partials)):
            if not _is_normal(reference):
                continue
            checked += 1
            if got == 0 or not math.isfinite(got) or (got > 0) != (reference > 0):
                wrong.append((call, index, got, reference))
                continue
            error = float(abs((mp.mpf(got) - reference) / reference)) / own * UNIT
            if error > worst[0]:
                worst = (error, index, call)
    return checked, wrong, worst
