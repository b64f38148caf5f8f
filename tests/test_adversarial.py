"""Random, hostile argument lists for every function: a value of the right type or a clean exception."""

import decimal
import fractions
import math
import random

import numpy
import pytest

from registry import FUNCTIONS, returns

CALLS_PER_FUNCTION = 10_000


class ConversionError(Exception):
    """Raised inside a number conversion: the binding must turn it into a refusal (TypeError)."""


class ReadError(Exception):
    """Raised while a series is read: the binding lets it through unchanged."""


class FloatRaises:
    def __float__(self):
        raise ConversionError


class FloatReturnsStr:
    def __float__(self):
        return "1.0"


class IndexRaises:
    def __index__(self):
        raise ConversionError


class IndexReturnsFloat:
    def __index__(self):
        return 1.5


class IndexOnly:
    def __index__(self):
        return 3


class LenRaises:
    def __len__(self):
        raise ReadError

    def __getitem__(self, i):
        return 1.0


class LenReturnsStr:
    def __len__(self):
        return "2"

    def __getitem__(self, i):
        return 1.0


class ItemRaises:
    def __len__(self):
        return 2

    def __getitem__(self, i):
        raise ReadError


def generator_raising_halfway():
    yield 1.0
    raise ReadError


# Factories, so that one-shot values (generators, map objects) are fresh for every call.
POOL = [
    lambda: 0.0, lambda: -0.0, lambda: 1.5, lambda: -2.75, lambda: math.inf, lambda: -math.inf,
    lambda: math.nan, lambda: 5e-324, lambda: 1.7976931348623157e308,
    lambda: 0, lambda: 12, lambda: -1, lambda: 2**31, lambda: -(2**31) - 1, lambda: 2**63, lambda: 10**400,
    lambda: True, lambda: False,
    lambda: decimal.Decimal("12.9"), lambda: decimal.Decimal("NaN"), lambda: decimal.Decimal("sNaN"),
    lambda: decimal.Decimal("-Infinity"), lambda: fractions.Fraction(1, 3),
    lambda: numpy.float64(2.5), lambda: numpy.float32("nan"), lambda: numpy.int32(7), lambda: numpy.bool_(True),
    lambda: numpy.array([1.0, 2.0]), lambda: numpy.array([[1.0], [2.0]]), lambda: numpy.array([], dtype=float),
    lambda: numpy.arange(3), lambda: numpy.array(["a", "b"]),
    lambda: None, lambda: "1.0", lambda: b"1", lambda: bytearray(b"12"), lambda: 1 + 2j, lambda: object(),
    lambda: {}, lambda: {1.0: 2.0}, lambda: {1.0, 2.0}, lambda: frozenset(), lambda: {1: 2}.values(),
    lambda: [], lambda: [1.0, 2.0, 3.0], lambda: [1.0, "x"], lambda: [1.0, None], lambda: (0.5, -0.0),
    lambda: [decimal.Decimal("1"), fractions.Fraction(1, 2), numpy.float64(3)], lambda: [FloatRaises()],
    lambda: range(4), lambda: iter([1.0]), lambda: (x for x in [1.0, 2.0]), lambda: generator_raising_halfway(),
    lambda: map(float, [1, 2]), lambda: zip([1.0], [2.0]),
    FloatRaises, FloatReturnsStr, IndexRaises, IndexReturnsFloat, IndexOnly, LenRaises, LenReturnsStr,
    ItemRaises,
]
# Values that fit a parameter of each kind, so that many calls get through to the core.
FITTING = {
    "value": [lambda: 0.0, lambda: -0.0, lambda: 1.5, lambda: -2.75, lambda: 100.0, lambda: math.inf,
              lambda: -math.inf, lambda: math.nan, lambda: 5e-324, lambda: 12, lambda: True,
              lambda: decimal.Decimal("0.05"), lambda: fractions.Fraction(1, 3), lambda: numpy.float64(2.5),
              IndexOnly],
    "integer": [lambda: 0, lambda: 12, lambda: -1, lambda: 2**31 - 1, lambda: -(2**31), lambda: True, IndexOnly,
            lambda: numpy.int32(7), lambda: decimal.Decimal("12.9")],
    "series": [lambda: [], lambda: [1.0, 2.0], lambda: (0.5, -0.0, math.nan), lambda: numpy.array([1.0, 2.0]),
               lambda: range(1, 3), lambda: (x for x in [1.0, 2.0]), lambda: {1.0, 2.0},
               lambda: [math.inf, 0.0], lambda: [decimal.Decimal("1"), numpy.float64(3)]],
}
UNKNOWN_KEYWORDS = ["foo", "x", "S0 ", "s0", "TAU", "self"]
ALLOWED = (TypeError, ValueError, ReadError)


def random_call(function, rng):
    """Draw positional and keyword arguments: right or wrong count, unknown or repeated keywords."""
    names = list(function.names)
    kinds = [*function.kinds, "value", "value"]
    count = len(names) if rng.random() < 0.8 else rng.randint(0, len(names) + 2)
    values = [rng.choice(FITTING[kind] if rng.random() < 0.9 else POOL)() for kind in kinds[:count]]
    split = rng.randint(0, min(count, len(names)))
    args, kwargs = values[:split], dict(zip(names[split:], values[split:]))
    roll = rng.random()
    if roll < 0.1:
        kwargs[rng.choice(UNKNOWN_KEYWORDS)] = rng.choice(POOL)()
    elif roll < 0.2 and split:
        kwargs[names[rng.randrange(split)]] = rng.choice(POOL)()  # also given by position
    return args, kwargs


@pytest.mark.parametrize("function", FUNCTIONS, ids=repr)
def test_hostile_arguments_give_a_result_or_a_clean_exception(function, figures):
    rng = random.Random(f"adversarial {function.name}")
    outcomes = {"result": 0, "TypeError": 0, "ValueError": 0, "ReadError": 0}
    for _ in range(CALLS_PER_FUNCTION):
        args, kwargs = random_call(function, rng)
        try:
            value = function.scalar(*args, **kwargs)
        except ALLOWED as error:
            assert not isinstance(error, SystemError)
            assert not isinstance(error.__context__, ConversionError)
            outcomes[type(error).__name__] += 1
        else:
            assert returns(function, value), (args, kwargs, value)
            outcomes["result"] += 1
    assert outcomes["result"] and outcomes["TypeError"]
    figures.record("adversarial calls", function.name, ", ".join(f"{k} {v}" for k, v in outcomes.items()))


def test_conversion_errors_never_escape():
    # An exception inside __float__ or __index__ refuses the value; it is not passed on.
    for value in (FloatRaises(), IndexRaises(), decimal.Decimal("sNaN"), [FloatRaises()]):
        for function in FUNCTIONS:
            args = [value] * len(function.parameters)
            with pytest.raises(TypeError, match="incompatible function arguments"):
                function.scalar(*args)
