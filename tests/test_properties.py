"""Invariants of the formulas over wide ranges, special values included (NaN, inf, -0.0, subnormals)."""

import math

import numpy
from hypothesis import assume, given
from hypothesis import strategies as st

from floats import assert_same_float
from pykoristar import equity, forwards, options, rates

SPECIAL = [0.0, -0.0, math.inf, -math.inf, math.nan, 5e-324, -5e-324, 2.2250738585072014e-308,
           1.7976931348623157e308, -1.7976931348623157e308, 1.0, -1.0, 709.78, -745.2, 1e-17]
# Every double: special values, subnormals and the whole finite range.
any_float = st.one_of(st.sampled_from(SPECIAL), st.floats(allow_subnormal=True))
finite = st.floats(allow_nan=False, allow_infinity=False, allow_subnormal=True)


def moderate(low, high):
    return st.floats(min_value=low, max_value=high, allow_nan=False, allow_infinity=False)


@given(any_float, any_float, any_float)
def test_rolling_identities(amount, rate, time):
    back = rates.roll_back_cont(amount, rate, time)
    assert_same_float(rates.roll_forward_cont(amount, -rate, time), back)
    assert_same_float(rates.roll_forward_cont(amount, rate, -time), back)
    assert_same_float(rates.compound_continuous(amount, rate, time), rates.roll_forward_cont(amount, rate, time))


@given(any_float, any_float, any_float)
def test_zero_income_forwards_equal_the_no_income_forward(spot, rate, time):
    expected = forwards.forward_price_no_div(spot, rate, time)
    assert_same_float(forwards.forward_price_with_div(spot, 0.0, rate, time), expected)
    assert_same_float(forwards.forward_price_cont_yield(spot, rate, 0.0, time), expected)


@given(any_float, finite, finite)
def test_yield_equal_to_rate_or_zero_time_gives_the_spot(spot, rate, time):
    assert_same_float(forwards.forward_price_cont_yield(spot, rate, rate, time), spot)
    assert_same_float(forwards.forward_price_no_div(spot, rate, 0.0), spot)
    assert_same_float(rates.compound_discrete(spot, rate, 12, 0.0), spot)


@given(any_float, any_float)
def test_payoffs_are_never_nan_nor_negative(price, strike):
    for payoff in (options.payoff_call(price, strike), options.payoff_put(price, strike)):
        assert not math.isnan(payoff)
        assert math.copysign(1.0, payoff) == 1.0
    assert_same_float(options.payoff_asian_call(price, strike), options.payoff_call(price, strike))


@given(any_float, any_float, any_float)
def test_binomial_payoff_pair_is_two_calls(up, down, strike):
    pair = options.payoff_binomial_call(up, down, strike)
    assert_same_float(pair[0], options.payoff_call(up, strike))
    assert_same_float(pair[1], options.payoff_call(down, strike))


@given(moderate(-1e6, 1e6), moderate(-1e6, 1e6), moderate(-1e6, 1e6))
def test_single_period_model_undoes_the_cost_of_equity(D1, S1, S0):
    assume(S0 != 0.0 and 0.01 < abs((D1 + S1) / S0) < 100.0)
    r = equity.cost_of_equity(D1, S1, S0)
    assert math.isclose(equity.ddm_single_period(D1, S1, r), S0, rel_tol=1e-12)


@given(
    S0=moderate(1.0, 1000.0), up=moderate(0.01, 1.0), down=moderate(0.01, 0.99),
    Cu=moderate(0.0, 1000.0), Cd=moderate(0.0, 1000.0), r=moderate(-0.2, 0.2), tau=moderate(0.0, 5.0),
    scale=moderate(0.01, 100.0),
)
def test_risk_neutral_price_ignores_labels_and_units(S0, up, down, Cu, Cd, r, tau, scale):
    Su, Sd = S0 * (1.0 + up), S0 * (1.0 - down)
    price = options.price_risk_neutral_one_period(S0, Su, Sd, Cu, Cd, r, tau)
    swapped = options.price_risk_neutral_one_period(S0, Sd, Su, Cd, Cu, r, tau)
    scaled = options.price_risk_neutral_one_period(S0 * scale, Su * scale, Sd * scale, Cu, Cd, r, tau)
    size = max(Cu, Cd, 1.0)
    assert math.isclose(swapped, price, rel_tol=1e-10, abs_tol=1e-10 * size)
    assert math.isclose(scaled, price, rel_tol=1e-10, abs_tol=1e-10 * size)


@given(moderate(-0.5, 0.5), st.integers(min_value=1, max_value=365))
def test_rate_conversion_round_trip(R, m):
    assert abs(rates.continuous_to_nominal(rates.nominal_to_continuous(R, m), m) - R) <= 1e-12


@given(any_float, any_float, any_float)
def test_one_component_geometric_index_is_its_relative(level, now, prev):
    with numpy.errstate(all="ignore"):  # IEEE division, where Python's would raise
        expected = float(numpy.float64(now) / numpy.float64(prev) * numpy.float64(level))
    assert_same_float(equity.index_value_line_geo(level, [now], [prev]), expected)
