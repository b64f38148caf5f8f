"""accepted(): where a function accepts each element, for where= (the NumPy way to go past
refused elements), decided by the core's own guard."""

import re

import numpy as np
import pytest

import pykoristar_vectorized
from pykoristar_vectorized import accepted
from registry import FUNCTIONS, call_at, generated


def _scalar_accepts(function, call):
    try:
        function.scalar(*call)
    except ValueError:
        return False
    except TypeError:  # the scalar module refuses an integer beyond the core's int as it converts it
        return not any(p.kind == "integer" and not p.fits(v) for p, v in zip(function.parameters, call))
    return True


@pytest.mark.parametrize("function", FUNCTIONS, ids=repr)
def test_accepted_is_true_exactly_where_the_scalar_call_answers(function):
    arguments = generated(function)
    if function.integers:  # beside the generated counts, ones beyond the core's int
        position = function.parameters.index(function.integers[0])
        arguments[position][::7] = 2**40
    got = accepted(function.scalar, *arguments)
    expected = [_scalar_accepts(function, call_at(arguments, i)) for i in range(len(arguments[0]))]
    assert got.dtype == np.bool_ and got.tolist() == expected


@pytest.mark.parametrize("threads", [1, 4])
def test_accepted_with_where_keeps_a_large_call_going_past_its_refused_elements(threads):
    previous = pykoristar_vectorized.set_num_threads(threads)
    try:
        rng = np.random.default_rng(7)
        r, g = rng.uniform(0.0, 0.1, 100_003), rng.uniform(0.0, 0.1, 100_003)
        gordon = pykoristar_vectorized.equity.ddm_gordon_growth
        ok = accepted(gordon, 2.0, r, g=g)
        value = gordon(2.0, r, g, where=ok, out=np.full(ok.shape, np.nan))
    finally:
        pykoristar_vectorized.set_num_threads(previous)
    assert ok.tolist() == (g < r).tolist()
    assert np.isnan(value[~ok]).all()
    assert value[ok].tobytes() == gordon(2.0, r[ok], g[ok]).tobytes()


@pytest.mark.parametrize(("call", "expected"), [
    ((pykoristar_vectorized.equity.cost_of_equity, 1.0, 1.0, 0.0), False),
    ((pykoristar_vectorized.equity.cost_of_equity, 1.0, 1.0, -0.0), False),
    ((pykoristar_vectorized.equity.cost_of_equity, 1.0, 1.0, np.nan), True),  # a NaN passes every guard
    ((pykoristar_vectorized.rates.compound_discrete, 1.0, 0.05, 2**31, 1.0), False),
    ((pykoristar_vectorized.rates.compound_discrete, 1.0, 0.05, 2**70, 1.0), False),  # beyond int64
    ((pykoristar_vectorized.rates.compound_discrete, 1.0, 0.05, -(2**31), 1.0), True),
    ((pykoristar_vectorized.equity.market_cap, 1.0, 2.0), True),  # refuses nothing
    ((pykoristar_vectorized.equity.index_value_line_geo, 1.0, [1.0, 2.0], [1.0]), False),
    ((pykoristar_vectorized.equity.index_value_line_geo, 1.0, [1.0, 2.0], [1.0, 3.0]), True),
])
def test_accepted_of_one_element(call, expected):
    result = accepted(*call)
    assert result.shape == () and bool(result) is expected


def test_accepted_takes_names_and_defaults_as_the_function_does():
    assert accepted(pykoristar_vectorized.equity.ddm_gordon_growth, D1=2.0, r=0.05, g=np.array([0.01, 0.06])).tolist() \
        == [True, False]


@pytest.mark.parametrize(("function", "message"), [
    (np.add, "accepted() takes a function of pykoristar or pykoristar_vectorized"),
    ([], "accepted() takes a function of pykoristar or pykoristar_vectorized"),
])
def test_accepted_refuses_what_is_not_ours(function, message):
    with pytest.raises(TypeError, match=re.escape(message)):
        accepted(function, 1.0)


def test_accepted_sends_table_columns_to_errors_coerce():
    pyarrow = pytest.importorskip("pyarrow")
    with pytest.raises(TypeError, match="errors='coerce'"):
        accepted(pykoristar_vectorized.equity.cost_of_equity, 1.0, 1.0, pyarrow.array([0.0, 1.0]))
