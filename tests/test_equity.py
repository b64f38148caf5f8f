"""Equity formulas: market size, returns, profit; indexes; dividend discount models."""

import math

import pytest

from floats import assert_same_float
from pykoristar import equity

# The suite's fast part: make check and every wheel's test run it.
pytestmark = pytest.mark.fast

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


# --- Stock indexes ---------------------------------------------------------------------------

@pytest.mark.parametrize(
    "function, args, expected",
    [
        (equity.index_price_weighted, ([10.0, 20.0, 30.0], 3.0), 20.0),
        # One running sum, front to back.
        (equity.index_price_weighted, ([1e16, 1.0, -1e16], 1.0), 0.0),
        (equity.index_price_weighted, ([1e16, -1e16, 1.0], 1.0), 1.0),
        (equity.index_price_weighted, ([], 3.0), 0.0),
        (equity.index_price_weighted, ([], -3.0), -0.0),
        (equity.index_price_weighted, ([], 0.0), nan),
        (equity.index_price_weighted, ([1.0], 0.0), inf),
        (equity.index_price_weighted, ([-1.0], 0.0), -inf),
        (equity.index_price_weighted, ([1.0], -0.0), -inf),
        (equity.index_price_weighted, ([1.0, nan], 2.0), nan),
        # The ratio of the totals first, then times the previous level.
        (equity.index_cap_weighted, (100.0, [110.0, 220.0], [100.0, 200.0]), 110.00000000000001),
        (equity.index_cap_weighted, (100.0, [110.0, 220.0], [100.0, 200.0], 30.0), 100.0),
        (equity.index_cap_weighted, (100.0, [], [100.0, 200.0]), 0.0),
        (equity.index_cap_weighted, (100.0, [5.0], []), inf),
        (equity.index_cap_weighted, (100.0, [], []), nan),
        (equity.index_cap_weighted, (100.0, [1.0, 2.0, 3.0], [6.0]), 100.0),
        (equity.index_cap_weighted, (100.0, [5.0], [4.0, 6.0], -10.0), inf),
        (equity.index_value_line_geo, (100.0, [], []), 100.0),
        (equity.index_value_line_geo, (-0.0, [], []), -0.0),
        (equity.index_value_line_geo, (100.0, [-110.0], [100.0]), -110.00000000000001),
        (equity.index_value_line_geo, (100.0, [-110.0, 90.0], [100.0, 100.0]), nan),
        (equity.index_value_line_geo, (100.0, [110.0, 90.0], [100.0, 0.0]), inf),
        (equity.index_value_line_geo, (100.0, [110.0, 0.0], [100.0, 0.0]), nan),
        (equity.index_value_line_geo, (100.0, [110.0, 0.0], [100.0, 100.0]), 0.0),
        # The product is formed before the root: long series overflow and underflow.
        (equity.index_value_line_geo, (100.0, [2.0] * 2000, [1.0] * 2000), inf),
        (equity.index_value_line_geo, (100.0, [0.5] * 2000, [1.0] * 2000), 0.0),
        (equity.index_value_line_arith, (100.0, [110.0, 90.0], [100.0, 100.0]), 100.0),
        (equity.index_value_line_arith, (100.0, [], []), nan),
        (equity.index_value_line_arith, (0.0, [], []), nan),
        (equity.index_value_line_arith, (100.0, [110.0, 90.0], [100.0, 0.0]), inf),
        (equity.index_value_line_arith, (100.0, [110.0, -90.0], [0.0, 0.0]), nan),
        (equity.index_value_line_arith, (100.0, [110.0, 0.0], [100.0, 0.0]), nan),
    ],
)
def test_index_exact_results(function, args, expected):
    assert_same_float(function(*args), expected)


def test_value_line_geo_is_the_root_of_the_product():
    result = equity.index_value_line_geo(100.0, [110.0, 90.0], [100.0, 100.0])
    assert result == pytest.approx(99.498744, abs=5e-7)


@pytest.mark.parametrize("function", [equity.index_value_line_geo, equity.index_value_line_arith])
@pytest.mark.parametrize("now, prev", [([1.0, 2.0], [1.0]), ([1.0], [1.0, 2.0]), ([], [1.0])])
def test_value_line_rejects_series_of_different_lengths(function, now, prev):
    with pytest.raises(ValueError) as raised:
        function(100.0, now, prev)
    assert str(raised.value) == "prices_now and prices_prev must have the same length"


# --- Dividend discount models and the cost of equity -----------------------------------------

@pytest.mark.parametrize(
    "function, args, expected",
    [
        (equity.ddm_single_period, (2.0, 50.0, 0.1), 47.272727272727266),
        (equity.ddm_single_period, (2.0, 50.0, -1.0), inf),
        (equity.ddm_single_period, (2.0, -2.0, -1.0), nan),
        (equity.ddm_multi_period, ([], 123.25, 0.1), 123.25),
        (equity.ddm_multi_period, ([], 123.25, -1.0), 123.25),
        (equity.ddm_multi_period, ([], 123.25, nan), 123.25),
        (equity.ddm_multi_period, ([1.0, 2.0], 100.0, -1.0), inf),
        (equity.ddm_multi_period, ([1.0, 2.0], -100.0, -1.0), nan),
        (equity.ddm_infinite, ([], 0.1), 0.0),
        (equity.ddm_infinite, ([], nan), 0.0),
        (equity.ddm_infinite, ([5.0], -1.0), inf),
        (equity.ddm_infinite, ([0.0], -1.0), nan),
        (equity.cost_of_equity, (2.0, 55.0, 50.0), 0.1399999999999999),
        (equity.cost_of_equity, (2.0, 55.0, -50.0), -2.1399999999999997),
        (equity.cost_of_equity, (2.0, 55.0, nan), nan),
        (equity.ddm_gordon_growth, (2.0, 0.1, 0.05), 40.0),
        (equity.ddm_gordon_growth, (2.0, nan, 0.05), nan),
        (equity.ddm_gordon_growth, (2.0, 0.1, nan), nan),
        (equity.ddm_gordon_growth, (2.0, inf, 0.05), 0.0),
        (equity.ddm_gordon_growth, (-2.0, 0.1, -inf), -0.0),
    ],
)
def test_valuation_exact_results(function, args, expected):
    assert_same_float(function(*args), expected)


@pytest.mark.parametrize(
    "function, args, expected, tolerance",
    [
        (equity.ddm_multi_period, ([1.0, 2.0, 3.0], 100.0, 0.1), 79.947408, 5e-7),
        (equity.ddm_infinite, ([1.0, 2.0, 3.0], 0.1), 4.815928, 5e-7),
        (equity.ddm_gordon_growth, (2.0, 0.1, 0.09999999999999999), 1.44e17, 0.005e17),
    ],
)
def test_valuation_approximate_results(function, args, expected, tolerance):
    assert function(*args) == pytest.approx(expected, abs=tolerance)


def test_multi_period_discounts_each_period_with_a_fresh_power():
    dividends = [1.0 + i / 7.0 for i in range(40)]
    r = 0.0731
    expected = 0.0
    for t, dividend in enumerate(dividends, start=1):
        expected += dividend / (1.0 + r) ** t
    assert_same_float(equity.ddm_infinite(dividends, r), expected)
    assert_same_float(equity.ddm_multi_period(dividends, 150.0, r), expected + 150.0 / (1.0 + r) ** 40)


@pytest.mark.parametrize("D1, S1, S0", [(2.0, 55.0, 50.0), (0.5, 17.25, 13.0), (-1.0, 40.0, -20.0)])
def test_single_period_model_undoes_the_cost_of_equity(D1, S1, S0):
    r = equity.cost_of_equity(D1, S1, S0)
    assert equity.ddm_single_period(D1, S1, r) == pytest.approx(S0, rel=1e-14)


@pytest.mark.parametrize(
    "function, args, message",
    [
        (equity.cost_of_equity, (2.0, 55.0, 0.0), "S0 must be nonzero"),
        (equity.cost_of_equity, (2.0, 55.0, -0.0), "S0 must be nonzero"),
        (equity.ddm_gordon_growth, (2.0, 0.1, 0.1), "g must be less than r"),
        (equity.ddm_gordon_growth, (2.0, 0.1, 0.2), "g must be less than r"),
        (equity.ddm_gordon_growth, (2.0, inf, inf), "g must be less than r"),
        (equity.ddm_gordon_growth, (2.0, -inf, -inf), "g must be less than r"),
    ],
)
def test_valuation_guards(function, args, message):
    with pytest.raises(ValueError) as raised:
        function(*args)
    assert str(raised.value) == message
