"""How Python arguments reach the core: matching, conversion, docstrings and errors."""

import array
import decimal
import fractions
import math
import sys

import pytest

from floats import assert_same_float
from pykoristar import equity, options, rates

market_cap = equity.market_cap
MARKET_CAP_SIGNATURE = "(shares_outstanding: typing.SupportsFloat, price: typing.SupportsFloat) -> float"


class FloatOnly:
    def __float__(self):
        return 2.5


class IndexOnly:
    def __index__(self):
        return 4


class FloatRaises:
    def __float__(self):
        raise RuntimeError("no float for you")


class FloatSubclass(float):
    pass


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((10.0, 2.0), {}),
        ((10.0,), {"price": 2.0}),
        ((), {"price": 2.0, "shares_outstanding": 10.0}),
        ((10, 2), {}),
    ],
)
def test_positional_and_keyword_arguments_match(args, kwargs):
    assert_same_float(market_cap(*args, **kwargs), 20.0)


@pytest.mark.parametrize(
    "args, kwargs, invoked_with",
    [
        (("10", 2), {}, "'10', 2"),
        ((10.0,), {"shares_outstanding": 3.0}, "10.0; kwargs: shares_outstanding=3.0"),
        ((10.0,), {}, "10.0"),
        ((1.0, 2.0, 3.0), {}, "1.0, 2.0, 3.0"),
        ((1.0, 2.0), {"foo": 1}, "1.0, 2.0; kwargs: foo=1"),
        ((), {"price": None, "shares_outstanding": 1.0}, "kwargs: price=None, shares_outstanding=1.0"),
    ],
)
def test_mismatch_raises_type_error_quoting_the_signature(args, kwargs, invoked_with):
    with pytest.raises(TypeError) as raised:
        market_cap(*args, **kwargs)
    assert str(raised.value) == (
        "market_cap(): incompatible function arguments. The following argument types are supported:\n"
        f"    1. {MARKET_CAP_SIGNATURE}\n"
        "\n"
        f"Invoked with: {invoked_with}"
    )


@pytest.mark.parametrize(
    "value, expected",
    [
        (3, 3.0),
        (True, 1.0),
        (2**53 + 1, 9007199254740992.0),
        (decimal.Decimal("2.5"), 2.5),
        (fractions.Fraction(1, 4), 0.25),
        (FloatOnly(), 2.5),
        (IndexOnly(), 4.0),
        (FloatSubclass(1.5), 1.5),
        (-0.0, -0.0),
        (math.inf, math.inf),
        (-math.inf, -math.inf),
        (math.nan, math.nan),
    ],
)
def test_float_rule_accepts(value, expected):
    assert_same_float(market_cap(value, 1.0), expected)


@pytest.mark.parametrize(
    "value",
    [None, "10", b"10", bytearray(b"10"), 1j, [1.0], 10**400, FloatRaises(), object()],
    ids=repr,
)
def test_float_rule_refuses(value):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        market_cap(value, 1.0)


def test_core_exception_becomes_value_error_with_its_message_only():
    with pytest.raises(ValueError) as raised:
        equity.ownership_fraction(1.0, 0.0)
    assert type(raised.value) is ValueError
    assert raised.value.args == ("shares_outstanding must be > 0",)


def test_docstring_is_signature_blank_line_and_description():
    assert market_cap.__doc__ == (
        f"market_cap{MARKET_CAP_SIGNATURE}\n\nCalculate the market capitalization of a company\n"
    )


@pytest.mark.parametrize(
    "function, first_line",
    [
        (equity.ownership_fraction,
         "ownership_fraction(shares_owned: typing.SupportsFloat, shares_outstanding: typing.SupportsFloat) -> float"),
        (equity.profit_with_costs,
         "profit_with_costs(S0: typing.SupportsFloat, ST: typing.SupportsFloat, r: typing.SupportsFloat, "
         "tau: typing.SupportsFloat, D_tau: typing.SupportsFloat, C0: typing.SupportsFloat) -> float"),
        (equity.index_cap_weighted,
         "index_cap_weighted(prev_index: typing.SupportsFloat, "
         "caps_now: collections.abc.Sequence[typing.SupportsFloat], "
         "caps_prev: collections.abc.Sequence[typing.SupportsFloat], J: typing.SupportsFloat = 0.0) -> float"),
        (rates.compound_discrete,
         "compound_discrete(p0: typing.SupportsFloat, r: typing.SupportsFloat, m: typing.SupportsInt, "
         "years: typing.SupportsFloat) -> float"),
        (options.payoff_binomial_call,
         "payoff_binomial_call(Su: typing.SupportsFloat, Sd: typing.SupportsFloat, K: typing.SupportsFloat) "
         "-> tuple[float, float]"),
        (options.price_binomial_one_period,
         "price_binomial_one_period(S0: typing.SupportsFloat, Delta: typing.SupportsFloat, "
         "B_hat: typing.SupportsFloat, r: typing.SupportsFloat, tau: typing.SupportsFloat = 1.0) -> float"),
        (options.check_put_call_parity,
         "check_put_call_parity(C: typing.SupportsFloat, P: typing.SupportsFloat, S: typing.SupportsFloat, "
         "K: typing.SupportsFloat, r: typing.SupportsFloat, tau: typing.SupportsFloat, "
         "D: typing.SupportsFloat = 0.0, q: typing.SupportsFloat = nan, tol: typing.SupportsFloat = 1e-08) -> bool"),
    ],
    ids=lambda f: getattr(f, "__name__", ""),
)
def test_docstring_first_line(function, first_line):
    assert function.__doc__.splitlines()[0] == first_line


# --- The sequence rule, on the series parameter of index_price_weighted ------------------------

class Boom(Exception):
    pass


def exploding_generator():
    yield 1.0
    raise Boom("halfway")


def iterable_only():
    class IterableOnly:
        def __iter__(self):
            return iter([1.0, 2.0])

    return IterableOnly()


@pytest.mark.parametrize(
    "series",
    [
        [1.0, 2.0, 3.0],
        (1.0, 2.0, 3.0),
        range(1, 4),
        array.array("d", [1.0, 2.0, 3.0]),
        (x for x in [1.0, 2.0, 3.0]),
        {1.0, 2.0, 3.0},
        frozenset({1.0, 2.0, 3.0}),
        {"a": 1.0, "b": 2.0, "c": 3.0}.values(),
        {1.0: "a", 2.0: "b", 3.0: "c"}.keys(),
        map(float, "123"),
        [1, True, decimal.Decimal("4")],
    ],
    ids=lambda s: type(s).__name__,
)
def test_sequence_rule_accepts(series):
    assert_same_float(equity.index_price_weighted(series, 1.0), 6.0)


@pytest.mark.parametrize(
    "series",
    ["123", b"123", {1.0: 2.0}, iter([1.0, 2.0]), iterable_only(), [1.0, "2"], 1.0, None, zip([1.0])],
    ids=lambda s: type(s).__name__,
)
def test_sequence_rule_refuses(series):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        equity.index_price_weighted(series, 1.0)


def test_exception_inside_a_generator_propagates_and_the_core_is_not_called():
    # Had the core run on the partial series, the lengths would differ and ValueError follow.
    with pytest.raises(Boom, match="halfway"):
        equity.index_value_line_arith(100.0, exploding_generator(), [1.0, 1.0, 1.0])


def test_generator_is_consumed_even_when_a_later_argument_fails():
    series = (x for x in [1.0, 2.0])
    with pytest.raises(TypeError):
        equity.index_price_weighted(series, "1.0")
    assert list(series) == []


def test_series_argument_is_neither_modified_nor_kept():
    series = [3.0, 1.0, 2.0]
    before = sys.getrefcount(series)
    equity.index_value_line_arith(1.0, series, series)
    assert series == [3.0, 1.0, 2.0]
    assert sys.getrefcount(series) == before
