"""Forward prices with no income, a known dividend and a continuous yield."""

import math

import pytest

from floats import assert_same_float
from pykoristar import forwards

# The suite's fast part: make check and every wheel's test run it.
pytestmark = pytest.mark.fast

nan, inf = math.nan, math.inf
no_div = forwards.forward_price_no_div
with_div = forwards.forward_price_with_div
cont_yield = forwards.forward_price_cont_yield


@pytest.mark.parametrize(
    "function, args, expected",
    [
        (no_div, (100.0, 0.05, 1.0), 105.1271096),
        (no_div, (100.0, 0.05, -1.0), 95.12294245),
        (no_div, (100.0, -0.02, 0.5), 99.00498337),
        (with_div, (100.0, 5.0, 0.05, 1.0), 99.87075416),
        (with_div, (100.0, 120.0, 0.05, 1.0), -21.02542193),
        (cont_yield, (100.0, 0.05, 0.02, 1.0), 103.0454534),
        (cont_yield, (100.0, 0.02, 0.05, 1.0), 97.04455335),
    ],
)
def test_prices_to_ten_digits(function, args, expected):
    assert function(*args) == pytest.approx(expected, rel=1e-9)


@pytest.mark.parametrize(
    "function, args, expected",
    [
        (no_div, (123.25, 0.05, 0.0), 123.25),
        (with_div, (123.25, 3.5, 0.05, 0.0), 119.75),
        (cont_yield, (123.25, 0.05, 0.02, 0.0), 123.25),
        (with_div, (100.0, 100.0, 0.05, 1.0), 0.0),
        (no_div, (100.0, 10.0, 71.0), inf),
        (no_div, (-100.0, 10.0, 71.0), -inf),
        (no_div, (0.0, 10.0, 71.0), nan),
        (no_div, (-100.0, -1000.0, 1.0), -0.0),
        (no_div, (100.0, inf, 0.0), nan),
        (cont_yield, (100.0, inf, inf, 1.0), nan),
        (cont_yield, (100.0, 1.0, -inf, 0.0), nan),
        (with_div, (100.0, nan, 0.05, 1.0), nan),
        (cont_yield, (100.0, 0.05, nan, 1.0), nan),
        (no_div, (nan, 0.05, 1.0), nan),
    ],
)
def test_exact_and_special_values(function, args, expected):
    assert_same_float(function(*args), expected)


# (S, r, tau) triples spanning signs, magnitudes and the edge of overflow.
CASES = [
    (100.0, 0.05, 1.0),
    (57.3, -0.031, 7.25),
    (-42.0, 0.12, 0.5),
    (1e300, 0.7, 1000.0),
    (3.0, 709.0, 1.001),
    (0.0, 0.05, 2.0),
]


@pytest.mark.parametrize("S, r, tau", CASES)
def test_zero_income_gives_the_no_income_bits(S, r, tau):
    expected = no_div(S, r, tau)
    assert_same_float(with_div(S, 0.0, r, tau), expected)
    assert_same_float(cont_yield(S, r, 0.0, tau), expected)


@pytest.mark.parametrize("tau", [0.25, 1.0, -3.0, 1e6])
@pytest.mark.parametrize("S, rate", [(100.0, 0.05), (-7.5, -0.2), (1e-300, 3.0)])
def test_yield_equal_to_the_rate_gives_the_spot_exactly(S, rate, tau):
    assert_same_float(cont_yield(S, rate, rate, tau), S)
