"""Compounding, rolling values through time and rate conversion."""

import decimal
import math

import pytest

from floats import assert_same_float
from pykoristar import rates

# The suite's fast part: make check and every wheel's test run it.
pytestmark = pytest.mark.fast

nan, inf = math.nan, math.inf


@pytest.mark.parametrize(
    "function, args, expected",
    [
        (rates.compound_discrete, (100.0, 0.05, 12, 2.0), 110.4941336),
        (rates.compound_discrete, (100.0, 0.05, 1, 2.0), 110.25),
        (rates.compound_discrete, (100.0, 0.05, 12, -2.0), 90.50254234),
        (rates.compound_discrete, (100.0, 0.05, -12, 1.0), 105.1380915),
        (rates.compound_discrete, (100.0, 0.05, -1, 1.0), 105.2631579),
        (rates.compound_discrete, (100.0, 0.05, 2147483647, 1.0), 105.1271297),
        (rates.compound_continuous, (100.0, 0.05, 1.0), 105.1271096),
        (rates.compound_continuous, (100.0, 0.05, 2.0), 110.5170918),
        (rates.roll_back_cont, (100.0, 0.05, 2.0), 90.48374180),
        (rates.nominal_to_continuous, (0.05, 12.0), 0.04989612178),
        (rates.nominal_to_continuous, (0.05, 1.0), 0.04879016417),
        (rates.nominal_to_continuous, (0.05, 0.5), 0.04765508990),
        (rates.nominal_to_continuous, (0.05, -1.0), 0.05129329439),
        (rates.continuous_to_nominal, (0.05, 12.0), 0.05010431149),
        (rates.continuous_to_nominal, (0.05, 1.0), 0.05127109638),
    ],
)
def test_values_to_ten_digits(function, args, expected):
    assert function(*args) == pytest.approx(expected, rel=1e-9)


@pytest.mark.parametrize(
    "function, args, expected",
    [
        # m = 0: the exponent is zero and pow gives 1, unless years is not finite.
        (rates.compound_discrete, (100.0, 0.05, 0, 2.0), 100.0),
        (rates.compound_discrete, (100.0, 0.0, 0, 2.0), 100.0),
        (rates.compound_discrete, (100.0, 0.05, 0, nan), nan),
        (rates.compound_discrete, (100.0, 0.05, 0, inf), nan),
        # A base of exactly zero, then a negative base with whole and fractional exponents.
        (rates.compound_discrete, (100.0, -12.0, 12, 1.0), 0.0),
        (rates.compound_discrete, (100.0, -12.0, 12, -1.0), inf),
        (rates.compound_discrete, (-100.0, -12.0, 12, -1.0), -inf),
        (rates.compound_discrete, (0.0, -12.0, 12, -1.0), nan),
        (rates.compound_discrete, (100.0, -12.0, 12, 0.0), 100.0),
        (rates.compound_discrete, (100.0, -18.0, 12, 0.25), -12.5),
        (rates.compound_discrete, (100.0, -18.0, 12, 0.5), 1.5625),
        (rates.compound_discrete, (100.0, -18.0, 12, 0.1), nan),
        # years = 0 and r = 0 give p0 whatever the rest is.
        (rates.compound_discrete, (100.0, nan, 12, 0.0), 100.0),
        (rates.compound_discrete, (100.0, 0.0, 12, nan), 100.0),
        (rates.compound_discrete, (100.0, 0.0, 12, -inf), 100.0),
        # Zero times, overflow to an infinity and zero times infinity.
        (rates.compound_continuous, (123.25, 0.07, 0.0), 123.25),
        (rates.roll_forward_cont, (123.25, -0.07, 0.0), 123.25),
        (rates.roll_back_cont, (123.25, 0.07, -0.0), 123.25),
        (rates.compound_continuous, (100.0, 710.0, 1.0), inf),
        (rates.roll_back_cont, (-1.0, -710.0, 1.0), -inf),
        (rates.roll_forward_cont, (0.0, 710.0, 1.0), nan),
        (rates.compound_discrete, (0.0, 1.0, 1, 2000.0), nan),
        (rates.roll_back_cont, (-5.0, 1000.0, 1.0), -0.0),
        # Conversions at m = 0, at R/m = -1 and below, and for tiny rates.
        (rates.nominal_to_continuous, (0.0, 4.0), 0.0),
        (rates.nominal_to_continuous, (0.0, -4.0), -0.0),
        (rates.nominal_to_continuous, (0.05, 0.0), nan),
        (rates.nominal_to_continuous, (-12.0, 12.0), -inf),
        (rates.nominal_to_continuous, (12.0, -12.0), inf),
        (rates.nominal_to_continuous, (-24.0, 12.0), nan),
        (rates.nominal_to_continuous, (0.05, inf), nan),
        (rates.nominal_to_continuous, (1e-17, 1.0), 0.0),
        (rates.continuous_to_nominal, (0.0, 4.0), 0.0),
        (rates.continuous_to_nominal, (0.0, -4.0), -0.0),
        (rates.continuous_to_nominal, (0.05, 0.0), nan),
        (rates.continuous_to_nominal, (-0.05, 0.0), -0.0),
        (rates.continuous_to_nominal, (710.0, 1.0), inf),
        (rates.continuous_to_nominal, (-710.0, -1.0), -inf),
        (rates.continuous_to_nominal, (-1000.0, 1.0), -1.0),
        (rates.continuous_to_nominal, (0.05, inf), nan),
        (rates.continuous_to_nominal, (1e-17, 1.0), 0.0),
    ],
)
def test_exact_and_special_values(function, args, expected):
    assert_same_float(function(*args), expected)


# (amount, rate, time) triples: signs, zero amounts, subnormals, overflow and NaN.
ROLLING_CASES = [
    (100.0, 0.05, 2.0),
    (-3.5, -0.13, 0.75),
    (0.0, 0.05, 1.0),
    (-0.0, 0.3, 4.0),
    (1e-310, 2.0, 3.0),
    (5.0, 400.0, 2.0),
    (5.0, -400.0, 2.0),
    (7.0, nan, 1.0),
    (7.0, inf, 1.0),
]


@pytest.mark.parametrize("amount, rate, time", ROLLING_CASES)
def test_rolling_identities_hold_bit_for_bit(amount, rate, time):
    forward = rates.roll_forward_cont(amount, rate, time)
    assert_same_float(rates.compound_continuous(amount, rate, time), forward)
    back = rates.roll_back_cont(amount, rate, time)
    assert_same_float(rates.roll_forward_cont(amount, -rate, time), back)
    assert_same_float(rates.roll_forward_cont(amount, rate, -time), back)


def test_conversion_round_trip_within_1e_12():
    worst = 0.0
    for m in (1, 2, 3, 4, 6, 12, 52, 100, 252, 360, 365):
        for step in range(-500, 501, 7):
            R = step / 1000.0
            back = rates.continuous_to_nominal(rates.nominal_to_continuous(R, m), m)
            worst = max(worst, abs(back - R))
    assert worst <= 1e-12


class IndexOnly:
    def __index__(self):
        return 12


class FloatSubclass(float):
    pass


@pytest.mark.parametrize(
    "m, periods",
    [
        (12, 12),
        (True, 1),
        (IndexOnly(), 12),
        (decimal.Decimal("12.9"), 12),
        (-2147483648, -2147483648),
        (2147483647, 2147483647),
    ],
    ids=repr,
)
def test_int_m_accepts_integers_in_32_bit_range(m, periods):
    assert_same_float(
        rates.compound_discrete(100.0, 0.05, m, 1.0),
        rates.compound_discrete(100.0, 0.05, periods, 1.0),
    )


@pytest.mark.parametrize(
    "m", [12.0, FloatSubclass(12.0), 2147483648, -2147483649, None, "12", 12j], ids=repr
)
def test_int_m_refuses_floats_and_out_of_range_values(m):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        rates.compound_discrete(100.0, 0.05, m, 1.0)


@pytest.mark.parametrize("function", [rates.nominal_to_continuous, rates.continuous_to_nominal])
def test_conversion_m_is_a_float(function):
    assert_same_float(function(0.05, 12.0), function(0.05, 12))
    assert function(0.05, 0.5) == function(0.05, decimal.Decimal("0.5"))
