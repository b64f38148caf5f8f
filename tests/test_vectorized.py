"""pykoristar_vectorized against the scalar module: same interface, same bits, same refusals."""

import inspect
import math
import pickle
import re

import numpy as np
import pytest

import pykoristar
import pykoristar_vectorized
from pykoristar_vectorized import _catalogue
from registry import accepted, accepted_call, refused_calls
from vectorized_registry import SPECIALS, TWINS, bits, random_arguments, scalar_rows

# The suite's fast part: make check and every wheel's test run it.
pytestmark = pytest.mark.fast

ids = [scalar.name for scalar, _ in TWINS]


def test_submodules_hold_the_scalar_functions_in_order():
    areas = list(_catalogue.AREAS)
    assert pykoristar_vectorized.__all__ == [*areas, "get_num_threads", "set_num_threads", "get_include", "get_library",
                                             "sensitivities", "Sensitivities", "accepted"]
    for area in areas:
        public = [name for name in vars(getattr(pykoristar_vectorized, area)) if not name.startswith("_")
                  and callable(getattr(getattr(pykoristar_vectorized, area), name))]
        assert public == [n for n in vars(getattr(pykoristar, area)) if not n.startswith("_")]
        assert getattr(pykoristar_vectorized, area).__all__ == public


@pytest.mark.parametrize(("scalar", "vectorized"), TWINS, ids=ids)
def test_signature_is_the_scalar_one_plus_out_where_and_errors(scalar, vectorized):
    parameters = list(inspect.signature(vectorized).parameters.values())
    keyword_only = inspect.Parameter.KEYWORD_ONLY
    assert [(p.name, p.kind, p.default) for p in parameters[-3:]] == [
        ("out", keyword_only, None), ("where", keyword_only, True), ("errors", keyword_only, "raise")]
    assert [(p.name, p.kind) for p in parameters[:-3]] == [
        (name, inspect.Parameter.POSITIONAL_OR_KEYWORD) for name in scalar.names
    ]
    scalar_defaults = re.findall(r"(\w+): [\w.]+ = (\S+?)[,)]", scalar.scalar.__doc__.splitlines()[0])
    assert [(p.name, repr(p.default)) for p in parameters[:-3] if p.default is not p.empty] == scalar_defaults


@pytest.mark.parametrize(("scalar", "vectorized"), TWINS, ids=ids)
def test_docstring_gives_formula_twin_and_where_idiom(scalar, vectorized):
    doc = vectorized.__doc__
    area = scalar.scalar.__module__.rsplit(".", 1)[1]
    assert doc.startswith(scalar.scalar.__doc__.splitlines()[-1].strip() or doc.splitlines()[0])
    assert f"element-wise, same bits as `pykoristar.{area}.{scalar.name}`" in doc
    assert "where=" in doc


@pytest.mark.parametrize(("scalar", "vectorized"), TWINS, ids=ids)
def test_pickles_by_reference(scalar, vectorized):
    assert pickle.loads(pickle.dumps(vectorized)) is vectorized


# The same bits as the scalar calls on random and special values, series of every length: the
# conformance table's numpy front (tests/test_conformance.py).


def test_signed_zero_and_nan_keep_their_bits():
    from pykoristar_vectorized import equity, rates
    zero = equity.market_cap(np.array([-0.0, 0.0]), 1.0)
    assert np.signbit(zero).tolist() == [True, False]
    nan_in = np.array([np.nan, -np.nan])
    # One NaN operand: its sign and payload come through, in the arrays as in the scalar call.
    result = rates.compound_continuous(nan_in, 0.05, 1.0)
    np.testing.assert_array_equal(result.view(np.uint64), nan_in.view(np.uint64))


def scalar_oracle(function, *arrays):
    """The scalar function over broadcast arrays, element by element (no series parameters)."""
    broadcast = np.broadcast_arrays(*arrays)
    return np.array([function(*(a[index].item() for a in broadcast)) for index in np.ndindex(broadcast[0].shape)]
                    ).reshape(broadcast[0].shape)


LAYOUTS = {
    "2-D broadcast": lambda a, b: (a[:6].reshape(2, 3, 1), b[:4].reshape(1, 1, 4)),
    "Fortran order": lambda a, b: (np.asfortranarray(a[:12].reshape(3, 4)), np.asfortranarray(b[:12].reshape(3, 4))),
    "strided": lambda a, b: (a[::3], b[1::3]),
    "negative strides": lambda a, b: (a[::-2], b[::-2]),
    "zero strides": lambda a, b: (np.broadcast_to(a[:1], (5, 4)), b[:4]),
    "0-d": lambda a, b: (np.float64(a[0]), b[0].item()),
    "empty": lambda a, b: (a[:0], b[:0]),
    "float32 and int": lambda a, b: (np.where(abs(a) < 1e30, a, 1.5).astype(np.float32), np.arange(24, dtype=np.int16)),
    "lists": lambda a, b: (a[:5].tolist(), b[:5].tolist()),
}


@pytest.mark.parametrize("layout", LAYOUTS)
def test_shapes_orders_and_strides_give_the_scalar_bits(layout):
    from pykoristar_vectorized import equity, options
    rng = np.random.default_rng(7)
    a = np.where(rng.random(24) < 0.4, rng.choice(SPECIALS, 24), rng.normal(50.0, 30.0, 24))
    b = np.where(rng.random(24) < 0.4, rng.choice(SPECIALS, 24), rng.normal(50.0, 30.0, 24))
    first, second = LAYOUTS[layout](a, b)
    for vectorized, scalar in [(equity.market_cap, pykoristar.equity.market_cap),
                               (options.payoff_call, pykoristar.options.payoff_call)]:
        result = vectorized(first, second)
        expected = scalar_oracle(scalar, np.asarray(first, dtype=np.float64), np.asarray(second, dtype=np.float64))
        assert isinstance(result, np.ndarray) and result.shape == expected.shape
        np.testing.assert_array_equal(bits(result), bits(expected))


def test_scalar_arguments_give_0_d_arrays():
    from pykoristar_vectorized import equity, options
    result = equity.market_cap(1000.0, 2.5)
    assert isinstance(result, np.ndarray) and result.shape == () and result.dtype == np.float64
    assert result.item() == pykoristar.equity.market_cap(1000.0, 2.5)
    up, down = options.payoff_binomial_call(110.0, 90.0, 100.0)
    assert (up.shape, up.item(), down.shape, down.item()) == ((), 10.0, (), 0.0)
    parity = options.check_put_call_parity(1.0, 1.0, 100.0, 100.0, 0.0, 1.0)
    assert parity.dtype == np.bool_ and parity.shape == () and bool(parity) is True


def test_series_along_the_last_axis_broadcast_with_the_other_parameters():
    from pykoristar_vectorized import equity
    rng = np.random.default_rng(3)
    caps_now, caps_prev = rng.uniform(1, 100, (4, 1, 5)), rng.uniform(1, 100, (3, 2))  # lengths 5 and 2
    prev_index, J = rng.uniform(50, 150, (1, 3)), np.array([0.0, -0.0, 1.5])
    result = equity.index_cap_weighted(prev_index, caps_now, caps_prev, J=J)
    assert result.shape == (4, 3)
    for i, j in np.ndindex(4, 3):
        expected = pykoristar.equity.index_cap_weighted(prev_index[0, j], caps_now[i, 0].tolist(),
                                                        caps_prev[j].tolist(), J[j])
        assert bits(result[i, j]) == bits(expected)
    strided = rng.uniform(1, 100, (6, 10))[:, ::2]  # the series itself strided
    np.testing.assert_array_equal(
        bits(equity.ddm_multi_period(np.asfortranarray(strided), 100.0, 0.05)),
        bits([pykoristar.equity.ddm_multi_period(row.tolist(), 100.0, 0.05) for row in strided]))
    assert equity.index_price_weighted(np.zeros((2, 0)), 3.0).tolist() == [0.0, 0.0]
    assert math.isnan(equity.index_value_line_arith(1.0, [], []).item())


@pytest.mark.parametrize("name", ["index_value_line_geo", "index_value_line_arith"])
@pytest.mark.parametrize("now, prev", [([3.0], [3.0, 4.0]), ([[1.0, 2.0]] * 3, [1.0, 2.0, 3.0]), ([], [1.0])])
def test_value_line_series_of_other_lengths_are_refused_with_the_core_message(name, now, prev):
    from pykoristar_vectorized import equity
    with pytest.raises(ValueError, match="^prices_now and prices_prev must have the same length$"):
        getattr(equity, name)(100.0, now, prev)


# Each element-wise refusal of the list (a guard an element mask can avoid, an integer out of
# range), with the edges a guard may get wrong: -0.0, 0.0, an infinity, 2**40.
ELEMENT_REFUSALS = [(scalar, vectorized, call.arguments, call.message) for scalar, vectorized in TWINS
                    for call in refused_calls(scalar, edges=True) if call.per_element]


@pytest.mark.parametrize(("scalar", "vectorized"), [(s, v) for s, v in TWINS if s.guard and s.guard.per_element],
                         ids=lambda value: getattr(value, "name", None))
def test_a_guard_s_condition_is_false_exactly_where_the_core_refuses(scalar, vectorized):
    # The condition is what the docstring tells a caller to pass as where=: it must match the core.
    arguments = random_arguments(scalar, 4000, np.random.default_rng(17), series_length=2)
    _, refused = scalar_rows(scalar, arguments)
    accepted_there = accepted(scalar, arguments)
    assert refused.any() and not refused.all()
    np.testing.assert_array_equal(accepted_there, ~refused)
    result = vectorized(*arguments, where=accepted_there, out=np.full(len(refused), np.nan))  # never raises
    assert np.isnan(result[refused]).all()


@pytest.mark.parametrize("size", [5, 20_001])  # one chunk, and many with the refusal in the middle
@pytest.mark.parametrize(("scalar", "vectorized", "refused", "message"), ELEMENT_REFUSALS,
                         ids=[f"{s.name}-{a}" for s, _, a, _ in ELEMENT_REFUSALS])
def test_one_refused_element_refuses_the_call_with_the_scalar_message(scalar, vectorized, refused, message, size):
    good = accepted_call(scalar)
    wrong = [i for i, (a, b) in enumerate(zip(good, refused)) if a != b or np.signbit(a) != np.signbit(b)]
    arrays = []
    for kind, a, b in zip(scalar.kinds, good, refused):
        array = np.full(size, a, dtype=np.int64 if kind == "integer" else np.float64)
        array[size // 2] = array[-1] = b  # a second refusal, in a later chunk of the long array
        arrays.append(array)
    with pytest.raises(ValueError) as raised:
        vectorized(*arrays)
    assert str(raised.value) == message
    if not any(scalar.kinds[i] == "integer" for i in wrong):  # the scalar call gives the same message
        with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
            scalar.scalar(*refused)
    assert vectorized(*[a[:1] for a in arrays]).shape == (1,)  # and then works again

    # where= keeps the refused elements away from the guard; out= keeps NaN there
    out = np.full(size, np.nan)
    keep = np.ones(size, dtype=bool)
    keep[[size // 2, -1]] = False
    assert vectorized(*arrays, where=keep, out=out) is out
    assert bits(out[0]) == bits(vectorized(*good)) and np.isnan(out[size // 2]) and np.isnan(out[-1])


@pytest.mark.parametrize("m", [2**31, -2**31 - 1, 2**63, -2**70])
def test_python_ints_out_of_range_for_m_are_refused_never_wrapped(m):
    from pykoristar_vectorized import rates
    with pytest.raises(ValueError, match="^m must fit in a 32-bit signed int$"):
        rates.compound_discrete(100.0, 0.05, m, 1.0)
    with pytest.raises(ValueError, match="^m must fit in a 32-bit signed int$"):
        rates.compound_discrete([100.0, 200.0], 0.05, m, 1.0, where=[True, False], out=np.zeros(2))


def test_where_on_series_functions_skips_masked_rows():
    from pykoristar_vectorized import equity
    dividends = np.array([[1.0, 2.0], [3.0, 4.0], [5.0, 6.0]])
    out = np.full(3, -1.0)
    assert equity.ddm_infinite(dividends, 0.05, where=[True, False, True], out=out) is out
    assert out[1] == -1.0
    assert bits(out[2]) == bits(pykoristar.equity.ddm_infinite([5.0, 6.0], 0.05))


def test_out_takes_a_pair_for_the_binomial_payoffs():
    from pykoristar_vectorized import options
    up, down = np.empty(3), np.empty(3)
    result = options.payoff_binomial_call([90.0, 110.0, 130.0], [80.0, 90.0, 120.0], 100.0, out=(up, down))
    assert result[0] is up and result[1] is down
    assert up.tolist() == [0.0, 10.0, 30.0] and down.tolist() == [0.0, 0.0, 20.0]


@pytest.mark.parametrize("dtype", [np.int32, np.int64, np.int8, np.uint16, np.uint32])
def test_m_takes_integer_arrays(dtype):
    from pykoristar_vectorized import rates
    m = np.array([1, 4, 12], dtype=dtype)
    expected = [pykoristar.rates.compound_discrete(100.0, 0.05, int(k), 3.5) for k in m]
    np.testing.assert_array_equal(bits(rates.compound_discrete(100.0, 0.05, m, 3.5)), bits(expected))
    assert bits(rates.compound_discrete(100.0, 0.05, 12, 3.5)) == bits(expected[2])


def bad_calls():
    from pykoristar_vectorized import equity, options, rates
    return {  # the error, the call, and what the message must say (the parameter it names)
        "a string": (TypeError, equity.market_cap, ("1000", 2.0), "argument 'shares_outstanding' takes numbers"),
        "None": (TypeError, equity.market_cap, (None, 2.0), "argument 'shares_outstanding' takes numbers"),
        "a ragged list": (ValueError, equity.market_cap, ([1.0, [2.0, 3.0]], 2.0), ""),
        "an object array": (TypeError, equity.market_cap, (np.array([1.0, 2.0], dtype=object), 2.0),
                            "argument 'shares_outstanding' takes numbers, not object values"),
        "complex": (TypeError, equity.market_cap, (2.0, np.array([1j])), "argument 'price' takes numbers, not complex"),
        "long double": (TypeError, equity.market_cap, (np.array([1.0], dtype=np.longdouble), 2.0),
                        "argument 'shares_outstanding' takes numbers"),
        "datetime": (TypeError, equity.market_cap, (np.array(["2026-01-01"], dtype="M8[D]"), 2.0),
                     "argument 'shares_outstanding' takes numbers, not datetime64"),
        "shapes that do not broadcast": (ValueError, equity.market_cap, (np.ones(3), np.ones(4)), ""),
        "a float m array": (TypeError, rates.compound_discrete, (100.0, 0.05, np.array([12.0]), 1.0), "'m'"),
        "a float m": (TypeError, rates.compound_discrete, (100.0, 0.05, 12.0, 1.0), "'m'"),
        "a uint64 m": (TypeError, rates.compound_discrete, (100.0, 0.05, np.array([12], dtype=np.uint64), 1.0), "'m'"),
        "a string m": (TypeError, rates.compound_discrete, (100.0, 0.05, "12", 1.0), "argument 'm' takes integers"),
        "m of 2**31": (ValueError, rates.compound_discrete, (100.0, 0.05, 2**31, 1.0), "m must fit in a 32-bit"),
        "a string series": (TypeError, equity.ddm_infinite, (["1", "2"], 0.05),
                            "argument 'dividends' takes a series of numbers"),
        "a ragged series": (ValueError, equity.ddm_infinite, ([[1.0], [1.0, 2.0]], 0.05), ""),
        "a missing argument": (TypeError, options.profit_call, (1.0, 2.0), ""),
    }


@pytest.mark.parametrize("case", list(bad_calls()))
def test_bad_inputs_are_refused_naming_the_parameter(case):
    error, function, arguments, says = bad_calls()[case]
    with pytest.raises(error) as raised:
        function(*arguments)
    assert says in str(raised.value)


def test_read_only_out_is_refused_and_left_alone():
    from pykoristar_vectorized import equity
    out = np.zeros(3)
    out.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        equity.market_cap([1.0, 2.0, 3.0], 2.0, out=out)
    assert out.tolist() == [0.0, 0.0, 0.0]


def test_out_of_the_wrong_shape_is_refused():
    from pykoristar_vectorized import equity
    with pytest.raises(ValueError):
        equity.market_cap([1.0, 2.0, 3.0], 2.0, out=np.zeros(2))


@pytest.mark.parametrize(("scalar", "vectorized"), TWINS, ids=ids)
def test_infinities_nans_and_overflow_raise_no_warnings(scalar, vectorized):
    # pytest turns every warning into an error; NumPy would warn for each IEEE flag left raised
    values = np.array([np.inf, -np.inf, np.nan, 1e308, -1e308, 0.0, -0.0, 5e-324, 710.0, -745.5])
    arguments = []
    for position, kind in enumerate(scalar.kinds):
        rolled = np.roll(values, position)
        if kind == "integer":
            arguments.append(np.array([1, -1, 2, 0, 7, 1, 3, 1, 1, 2]))
        elif kind == "series":
            arguments.append(np.stack([rolled, -rolled], axis=-1))
        else:
            arguments.append(rolled)
    _, refused = scalar_rows(scalar, arguments)
    result = vectorized(*arguments, where=~refused)
    assert (result[0] if isinstance(result, tuple) else result).shape == (10,)


@pytest.mark.parametrize("first", ["pykoristar", "pykoristar_vectorized"])
def test_either_module_imported_first_keeps_the_core_messages(run_python, first):
    # Each extension carries pybind11's internals of its own; neither may take the other's.
    result = run_python(f"""
        import {first}
        import pykoristar, pykoristar_vectorized
        for call in (lambda: pykoristar.equity.ownership_fraction(1.0, 0.0),
                     lambda: pykoristar_vectorized.equity.ownership_fraction(1.0, 0.0)):
            try:
                call()
            except ValueError as error:
                print(error)
    """)
    assert result.stdout.splitlines() == ["shares_outstanding must be > 0"] * 2, result.stderr
