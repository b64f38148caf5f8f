"""Equity formulas: market size, returns, profit; indexes; dividend discount models."""

import math

import pytest

from floats import assert_same_float
from pykoristar import equity

nan, inf = math.nan, math.inf


# Results stated exactly are compared bit for bit, the sign of zero included.
@pytest.mark.parametrize(
    "function, args, expected",
    [
        (equity.market_cap, (300.0, 2.5), 750.0),
        (equity.market_cap, (-3.0, 0.0), -0.0),
        (equity.market_cap, (inf, 0.0), nan),
        (equity.ownership_fraction, (250.0, 1000.0), 0.25),
        (equity.ownership_fraction, (2000.0, 1000.0), 2.0),
        (equity.ownership_fraction, (-250.0, 1000.0), -0.25),
        (equity.ownership_fraction, (250.0, inf), 0.0),
        (equity.ownership_fraction, (250.0, nan), nan),
        (equity.return_simple, (110.0, 100.0), 0.10000000000000009),
        (equity.return_simple, (0.0, 100.0), -1.0),
        (equity.return_simple, (-50.0, -100.0), -0.5),
        (equity.return_simple, (100.0, 100.0), 0.0),
        (equity.return_simple, (1.0, nan), nan),
        (equity.profit_simple, (100.0, 110.0, 0.0, 1.0), 10.0),
        (equity.profit_simple, (100.0, 110.0, 0.05, 0.0), 10.0),
        (equity.profit_simple, (100.0, 100.0, 0.0, 5.0), 0.0),
        (equity.profit_simple, (1.0, 110.0, 1000.0, 1.0), -inf),
        (equity.profit_simple, (0.0, 110.0, 1000.0, 1.0), nan),
        (equity.profit_with_costs, (100.0, 110.0, 0.0, 1.0, 2.0, 101.0), 11.0),
        (equity.profit_with_costs, (nan, 110.0, 0.0, 1.0, 2.0, 101.0), 11.0),
    ],
)
def test_exact_results(function, args, expected):
    assert_same_float(function(*args), expected)


@pytest.mark.parametrize(
    "function, args, expected",
    [
        (equity.profit_simple, (100.0, 110.0, 0.05, 1.0), 4.872890),
        (equity.profit_with_costs, (100.0, 110.0, 0.05, 1.0, 2.0, 101.0), 5.821619),
    ],
)
def test_approximate_results(function, args, expected):
    assert function(*args) == pytest.approx(expected, abs=5e-7)


def test_profit_with_costs_ignores_S0_entirely():
    results = {equity.profit_with_costs(s0, 110.0, 0.05, 1.0, 2.0, 101.0) for s0 in (100.0, 999.0, nan, -inf)}
    assert len(results) == 1


@pytest.mark.parametrize(
    "function, args, message",
    [
        (equity.ownership_fraction, (1.0, 0.0), "shares_outstanding must be > 0"),
        (equity.ownership_fraction, (1.0, -0.0), "shares_outstanding must be > 0"),
        (equity.ownership_fraction, (1.0, -5.0), "shares_outstanding must be > 0"),
        (equity.ownership_fraction, (1.0, -inf), "shares_outstanding must be > 0"),
        (equity.return_simple, (1.0, 0.0), "Previous price must be nonzero"),
        (equity.return_simple, (1.0, -0.0), "Previous price must be nonzero"),
    ],
)
def test_guards_raise_value_error_with_the_exact_message(function, args, message):
    with pytest.raises(ValueError) as raised:
        function(*args)
    assert str(raised.value) == message
