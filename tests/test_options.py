"""Option payoffs, one-period binomial pricing and the put-call parity check."""

import math

import pytest

from floats import assert_same_float
from pykoristar import options
from pykoristar_vectorized import options as array_options

# The suite's fast part: make check and every wheel's test run it.
pytestmark = pytest.mark.fast

nan, inf = math.nan, math.inf


# --- Payoffs at expiry and the profit on a call -------------------------------------------------

@pytest.mark.parametrize(
    "function, args, expected",
    [
        (options.payoff_call, (110.0, 100.0), 10.0),
        (options.payoff_call, (100.0, 100.0), 0.0),
        (options.payoff_call, (90.0, 100.0), 0.0),
        (options.payoff_call, (-0.0, 0.0), 0.0),
        (options.payoff_call, (0.0, -0.0), 0.0),
        (options.payoff_call, (nan, 100.0), 0.0),
        (options.payoff_call, (100.0, nan), 0.0),
        (options.payoff_call, (inf, 100.0), inf),
        (options.payoff_call, (inf, inf), 0.0),
        (options.payoff_call, (inf, -inf), inf),
        (options.payoff_put, (90.0, 100.0), 10.0),
        (options.payoff_put, (100.0, 100.0), 0.0),
        (options.payoff_put, (110.0, 100.0), 0.0),
        (options.payoff_put, (0.0, -0.0), 0.0),
        (options.payoff_put, (nan, 100.0), 0.0),
        (options.payoff_put, (100.0, nan), 0.0),
        (options.payoff_put, (-inf, 100.0), inf),
        (options.payoff_put, (-inf, -inf), 0.0),
        (options.payoff_asian_call, (105.5, 100.0), 5.5),
        (options.payoff_asian_call, (-0.0, 0.0), 0.0),
        (options.payoff_asian_call, (nan, 100.0), 0.0),
        (options.profit_call, (120.0, 100.0, 5.0, 0.05, 0.0), 15.0),
        (options.profit_call, (90.0, 100.0, 5.0, 0.0, 3.0), -5.0),
        (options.profit_call, (120.0, 100.0, 0.0, 800.0, 1.0), nan),
        (options.profit_call, (120.0, 100.0, 5.0, 800.0, 1.0), -inf),
        (options.profit_call, (120.0, 100.0, 5.0, nan, 1.0), nan),
        (options.profit_call, (120.0, 100.0, 5.0, 0.05, nan), nan),
    ],
)
def test_payoff_exact_results(function, args, expected):
    assert_same_float(function(*args), expected)


@pytest.mark.parametrize("ST, K", [(110.0, 100.0), (95.0, 100.0), (nan, 1.0), (inf, inf), (-0.0, -0.0)])
def test_asian_call_is_the_call_on_the_average(ST, K):
    assert_same_float(options.payoff_asian_call(ST, K), options.payoff_call(ST, K))


@pytest.mark.parametrize(
    "args, expected",
    [
        ((120.0, 90.0, 100.0), (20.0, 0.0)),
        ((90.0, 120.0, 100.0), (0.0, 20.0)),
        ((100.0, 100.0, 100.0), (0.0, 0.0)),
        ((nan, 120.0, 100.0), (0.0, 20.0)),
    ],
)
def test_binomial_payoff_pair_is_a_tuple_up_state_first(args, expected):
    pair = options.payoff_binomial_call(*args)
    assert type(pair) is tuple and len(pair) == 2
    for actual, wanted in zip(pair, expected):
        assert_same_float(actual, wanted)


@pytest.mark.parametrize(
    "args, expected",
    [
        ((120.0, 100.0, 5.0, 0.05, 1.0), 14.7436445181),
        ((100.0, 100.0, 5.0, 0.05, 1.0), -5.2563554819),
        ((120.0, 100.0, 5.0, 0.05, -1.0), 15.2438528775),
        ((nan, 100.0, 5.0, 0.05, 1.0), -5.2563554819),
    ],
)
def test_profit_call_grows_the_premium_continuously(args, expected):
    assert options.profit_call(*args) == pytest.approx(expected, abs=5e-11)


# --- One-period binomial pricing ----------------------------------------------------------------

def test_worked_binomial_example_end_to_end():
    S0, Su, Sd, K, r = 100.0, 120.0, 90.0, 100.0, 0.05
    Cu, Cd = options.payoff_binomial_call(Su, Sd, K)
    assert (Cu, Cd) == (20.0, 0.0)

    Delta = options.hedge_ratio_binomial(Cu, Cd, Su, Sd)
    assert_same_float(Delta, 20.0 / 30.0)
    B_hat = options.loan_binomial(Cu, Cd, Su, Sd, r)
    assert B_hat == pytest.approx(57.1428571429, abs=5e-11)

    by_default = options.price_binomial_one_period(S0, Delta, B_hat, r)
    assert_same_float(by_default, options.price_binomial_one_period(S0, Delta, B_hat, r, 1.0))
    assert by_default == pytest.approx(6.6666666667, abs=5e-11)
    assert options.price_binomial_one_period(S0, Delta, B_hat, r, tau=0.0) == pytest.approx(9.5238095238, abs=5e-11)

    risk_neutral = options.price_risk_neutral_one_period(S0, Su, Sd, Cu, Cd, r)
    assert_same_float(risk_neutral, options.price_risk_neutral_one_period(S0, Su, Sd, Cu, Cd, r, 1.0))
    assert risk_neutral == pytest.approx(9.5929011966, abs=5e-11)


DELTA, B_HAT = 2.0 / 3.0, 60.0 / 1.05


@pytest.mark.parametrize(
    "function, args, expected",
    [
        (options.hedge_ratio_binomial, (20.0, 0.0, 100.0, 100.0), inf),
        (options.hedge_ratio_binomial, (0.0, 20.0, 100.0, 100.0), -inf),
        (options.hedge_ratio_binomial, (20.0, 20.0, 100.0, 100.0), nan),
        (options.loan_binomial, (20.0, 0.0, 120.0, 90.0, 0.0), 60.0),
        (options.loan_binomial, (20.0, 0.0, 120.0, 90.0, -1.0), inf),
        (options.loan_binomial, (20.0, 0.0, 120.0, 0.0, -1.0), nan),
        (options.loan_binomial, (20.0, 0.0, 90.0, 90.0, 0.05), inf),
        (options.loan_binomial, (20.0, 0.0, 0.0, 0.0, 0.05), nan),
        (options.loan_binomial, (20.0, 20.0, 90.0, 90.0, 0.05), nan),
        # pow(x, 0) and pow(1, y) are exactly 1, NaN included.
        (options.price_binomial_one_period, (100.0, DELTA, B_HAT, nan, 0.0), DELTA * 100.0 - B_HAT),
        (options.price_binomial_one_period, (100.0, DELTA, B_HAT, 0.0, nan), DELTA * 100.0 - B_HAT),
        (options.price_binomial_one_period, (100.0, DELTA, B_HAT, 0.0, 7.0), DELTA * 100.0 - B_HAT),
        (options.price_binomial_one_period, (100.0, DELTA, B_HAT, -1.0, 2.0), DELTA * 100.0),
        (options.price_binomial_one_period, (100.0, DELTA, B_HAT, -1.0, 0.5), DELTA * 100.0),
        (options.price_binomial_one_period, (100.0, DELTA, B_HAT, -1.0, -1.0), -inf),
        (options.price_binomial_one_period, (100.0, DELTA, B_HAT, -2.0, 3.0), DELTA * 100.0 + B_HAT),
        (options.price_binomial_one_period, (100.0, DELTA, B_HAT, -2.0, 0.5), nan),
        (options.price_binomial_one_period, (100.0, DELTA, 0.0, 0.05, 1.0), DELTA * 100.0),
        (options.price_binomial_one_period, (100.0, nan, B_HAT, 0.0, 0.0), nan),
        (options.price_risk_neutral_one_period, (0.0, 120.0, 90.0, 20.0, 0.0, 0.05), nan),
        (options.price_risk_neutral_one_period, (100.0, 90.0, 90.0, 20.0, 0.0, 0.05), nan),
        (options.price_risk_neutral_one_period, (100.0, 120.0, 90.0, 20.0, 0.0, 800.0), nan),
        (options.price_risk_neutral_one_period, (100.0, 120.0, 90.0, 20.0, nan, 0.05), nan),
    ],
)
def test_binomial_exact_and_special_values(function, args, expected):
    assert_same_float(function(*args), expected)


@pytest.mark.parametrize(
    "function, args, expected",
    [
        (options.loan_binomial, (0.0, 10.0, 120.0, 90.0, 0.05), -38.0952380952),
        (options.price_binomial_one_period, (100.0, DELTA, B_HAT, 0.05, 2.0), 3.6666666667),
        (options.price_binomial_one_period, (100.0, DELTA, B_HAT, 0.05, -1.0), 12.2448979592),
        (options.price_risk_neutral_one_period, (100.0, 120.0, 90.0, 20.0, 0.0, 0.0), 6.6666666667),
        (options.price_risk_neutral_one_period, (100.0, 120.0, 90.0, 20.0, 0.0, 0.05, 0.0), 6.6666666667),
        (options.price_risk_neutral_one_period, (100.0, 120.0, 90.0, 20.0, 20.0, 0.05), 19.0245884900),
        (options.price_risk_neutral_one_period, (100.0, 90.0, 120.0, 0.0, 20.0, 0.05), 9.5929011966),
        (options.price_risk_neutral_one_period, (50.0, 60.0, 45.0, 20.0, 0.0, 0.05), 9.5929011966),
        (options.price_risk_neutral_one_period, (100.0, 120.0, 90.0, 20.0, 0.0, 0.5), 30.2748270839),
    ],
)
def test_binomial_values_to_ten_places(function, args, expected):
    assert function(*args) == pytest.approx(expected, abs=5e-11)


# --- Put-call parity ----------------------------------------------------------------------------

# (C, P, S, K, r, tau) with or without keywords, and the expected verdict.
@pytest.mark.parametrize(
    "args, kwargs, holds",
    [
        ((9.8770575499, 5.0, 100.0, 100.0, 0.05, 1.0), {}, True),
        ((9.8770576, 5.0, 100.0, 100.0, 0.05, 1.0), {}, False),
        ((9.8770576, 5.0, 100.0, 100.0, 0.05, 1.0), {"tol": 1e-4}, True),
        # The comparison is strict: a difference of exactly 0.5.
        ((5.5, 5.0, 100.0, 100.0, 0.0, 1.0), {"tol": 0.5}, False),
        ((5.5, 5.0, 100.0, 100.0, 0.0, 1.0), {"tol": 0.5000001}, True),
        # D applies only while q is left out (or NaN).
        ((3.0, 5.0, 100.0, 100.0, 0.0, 1.0), {"D": 2.0}, True),
        ((3.0, 5.0, 100.0, 100.0, 0.0, 1.0), {"D": 2.0, "q": nan}, True),
        ((3.0, 5.0, 100.0, 100.0, 0.0, 1.0), {"D": 2.0, "q": -nan}, True),
        ((3.0, 5.0, 100.0, 100.0, 0.0, 1.0), {"D": 2.0, "q": 0.0}, False),
        ((5.0, 5.0, 100.0, 100.0, 0.0, 1.0), {"D": 2.0, "q": 0.0}, True),
        ((5.0, 5.0, 100.0, 100.0, 0.0, 1.0), {"D": nan, "q": 0.0}, True),
        ((3.0, 5.0, 100.0, 100.0, 0.0, 1.0), {"D": nan}, False),
        # Omitted q against q = 0.0: neither holds for C = P at the money (105 against 100.12...).
        ((5.0, 5.0, 100.0, 100.0, 0.05, 1.0), {"q": 0.0}, False),
        ((5.0, 5.0, 100.0, 100.0, 0.05, 1.0), {}, False),
        # A yield of 0.0 is the zero-yield relation C - P = S - K e^(-r tau), the same as q left out.
        ((105 - 100 * math.exp(-0.05), 5.0, 100.0, 100.0, 0.05, 1.0), {"q": 0.0}, True),
        ((105 - 100 * math.exp(-0.05), 5.0, 100.0, 100.0, 0.05, 1.0), {}, True),
        # The textbook relation with a yield: C - P = S e^(-q tau) - K e^(-r tau) ...
        ((5 + 100 * math.exp(-0.02) - 100 * math.exp(-0.05), 5.0, 100.0, 100.0, 0.05, 1.0), {"q": 0.02}, True),
        # ... and not S e^((q - r) tau), which agrees with it only when r = 2q.
        ((5 + 100 * math.exp(-0.03) - 100 * math.exp(-0.05), 5.0, 100.0, 100.0, 0.05, 1.0), {"q": 0.02}, False),
        ((5 + 100 * math.exp(-0.025) - 100 * math.exp(-0.05), 5.0, 100.0, 100.0, 0.05, 1.0), {"q": 0.025}, True),
        # With a yield D is ignored, whatever its value.
        ((5 + 100 * math.exp(-0.02) - 100 * math.exp(-0.05), 5.0, 100.0, 100.0, 0.05, 1.0), {"q": 0.02, "D": 7.0}, True),
        ((5 + 100 * math.exp(-0.02) - 100 * math.exp(-0.05), 5.0, 100.0, 100.0, 0.05, 1.0), {"q": 0.02, "D": nan}, True),
        # tau = 0: both exponentials are exactly 1.
        ((3.0, 5.0, 100.0, 100.0, 0.07, 0.0), {"D": 2.0}, True),
        ((5.0, 5.0, 100.0, 100.0, 0.07, 0.0), {"D": 2.0, "q": 0.3}, True),
        # tol of 0, negative, NaN and +inf.
        ((5.0, 5.0, 100.0, 100.0, 0.0, 1.0), {"tol": 0.0}, False),
        ((5.0, 5.0, 100.0, 100.0, 0.0, 1.0), {"tol": -1.0}, False),
        ((5.0, 5.0, 100.0, 100.0, 0.0, 1.0), {"tol": nan}, False),
        ((1e300, 5.0, 100.0, 100.0, 0.0, 1.0), {"tol": inf}, True),
        ((inf, 5.0, 100.0, 100.0, 0.0, 1.0), {"tol": inf}, False),
        ((nan, 5.0, 100.0, 100.0, 0.0, 1.0), {"tol": inf}, False),
    ],
)
def test_put_call_parity(args, kwargs, holds):
    assert options.check_put_call_parity(*args, **kwargs) is holds
    assert array_options.check_put_call_parity(*args, **kwargs).item() is holds


def test_put_call_parity_all_nine_by_keyword():
    assert options.check_put_call_parity(C=3.0, P=5.0, S=100.0, K=100.0, r=0.0, tau=1.0, D=2.0, q=nan, tol=1e-8) is True
