"""Exact comparison of floats: same value, same sign of zero, NaN only with NaN."""

import math


def same_float(actual, expected):
    if math.isnan(expected):
        return isinstance(actual, float) and math.isnan(actual)
    return (
        type(actual) is float
        and actual == expected
        and math.copysign(1.0, actual) == math.copysign(1.0, expected)
    )


def assert_same_float(actual, expected):
    assert same_float(actual, expected), f"{actual!r} is not exactly {expected!r}"
