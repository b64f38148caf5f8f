"""How Python arguments reach the core: matching, conversion, docstrings and errors."""

import decimal
import fractions
import math

import pytest

from floats import assert_same_float
from pykoristar import equity, rates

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
        (rates.compound_discrete,
         "compound_discrete(p0: typing.SupportsFloat, r: typing.SupportsFloat, m: typing.SupportsInt, "
         "years: typing.SupportsFloat) -> float"),
    ],
    ids=lambda f: getattr(f, "__name__", ""),
)
def test_docstring_first_line(function, first_line):
    assert function.__doc__.splitlines()[0] == first_line
