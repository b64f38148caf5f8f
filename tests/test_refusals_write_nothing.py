"""A refused call writes nothing: every element's refusal is decided before any result is written,
at any thread count, wherever the refused element stands, in every layout NumPy hands the loops
(one chunk, a where= mask's runs, a buffered cast, an outer dimension)."""

import numpy as np
import pytest

import pykoristar
import pykoristar_vectorized
from registry import FUNCTIONS, accepted_call, refused_calls

N = 100_003  # several blocks of the pool, and not a multiple of the lanes
SENTINEL = -7.25

# Every function that refuses an element (a guard, an integer's range), with one refused call.
REFUSING = [(function, refused) for function in FUNCTIONS if not function.generalised
            for refused in refused_calls(function)[:1] if refused.per_element]


def _arrays(function, refused, at, layout):
    """N calls of the function's accepted call with its refused call at `at`, laid out as `layout`."""
    accepted = accepted_call(function)
    arrays = []
    for kind, good, bad in zip(function.kinds, accepted, refused.arguments):
        dtype = np.int64 if kind == "integer" else np.float64
        values = np.full(N, good, dtype=dtype)
        values[at] = bad
        if layout == "strided":  # every other element of a longer array
            spread = np.zeros(2 * N, dtype=dtype)
            spread[::2] = values
            values = spread[::2]
        elif layout == "float32" and kind != "integer" and np.float32(bad) == bad and np.float32(good) == good:
            values = values.astype(np.float32)  # NumPy casts in buffers of 8192 elements
        arrays.append(values)
    return arrays


def _outputs(function, sensitivities):
    count = 1 + len(function.partials) if sensitivities else 1
    return tuple(np.full(N, SENTINEL) for _ in range(count))


@pytest.fixture(params=[1, 4], ids=["1 thread", "4 threads"])
def threads(request):
    previous = pykoristar_vectorized.set_num_threads(request.param)
    yield request.param
    pykoristar_vectorized.set_num_threads(previous)


@pytest.mark.parametrize("layout", ["contiguous", "strided", "float32", "where"])
@pytest.mark.parametrize("position", ["first", "middle", "third from the end"])
@pytest.mark.parametrize("sensitivities", [False, True], ids=["values", "sensitivities"])
@pytest.mark.parametrize(("function", "refused"), REFUSING, ids=[f.name for f, _ in REFUSING])
def test_a_refused_call_leaves_every_out_array_as_it_was(function, refused, sensitivities, position, layout,
                                                          threads):
    if sensitivities and not function.partials:
        pytest.skip(f"{function.name} has no sensitivities")
    at = {"first": 0, "middle": N // 2, "third from the end": N - 3}[position]
    arrays = _arrays(function, refused, at, layout)
    outs = _outputs(function, sensitivities)
    array_function = getattr(getattr(pykoristar_vectorized, function.area), function.name)
    # where=: the refused element kept, its neighbours masked, so that NumPy calls the loop once
    # per run of the mask
    where = (np.arange(N) % 3 != (at + 1) % 3) if layout == "where" else True
    with pytest.raises(ValueError) as raised:
        if sensitivities:
            pykoristar_vectorized.sensitivities(array_function, *arrays, out=outs, where=where)
        else:
            array_function(*arrays, out=outs[0], where=where)
    assert str(raised.value) == refused.message
    for out in outs:
        assert (out == SENTINEL).all(), f"{np.count_nonzero(out != SENTINEL)} elements written"


@pytest.mark.parametrize(("function", "refused"), REFUSING, ids=[f.name for f, _ in REFUSING])
def test_a_refused_element_of_a_2d_call_looped_by_columns_writes_nothing(function, refused, threads):
    # A Fortran-ordered out= over C-ordered inputs: NumPy's iterator runs an outer loop, one loop
    # call per line, so the refusal in the last line is met after the first lines' calls.
    rows, columns = 1000, 100
    shaped = []
    for kind, good, bad in zip(function.kinds, accepted_call(function), refused.arguments):
        values = np.full((rows, columns), good, dtype=np.int64 if kind == "integer" else np.float64)
        values[-1, -3] = bad
        shaped.append(values)
    out = np.asfortranarray(np.full((rows, columns), SENTINEL))
    array_function = getattr(getattr(pykoristar_vectorized, function.area), function.name)
    with pytest.raises(ValueError, match=refused.message):
        array_function(*shaped, out=out)
    assert (out == SENTINEL).all()


def test_the_check_before_a_write_sees_each_argument_once():
    # An argument whose __array__ gives accepted values the first time and a refused one after:
    # the call converts it once, so the check and the loop see the same array.
    class Volatile:
        calls = 0

        def __array__(self, dtype=None, copy=None):
            Volatile.calls += 1
            return np.array([1.0, 2.0, 0.0 if Volatile.calls > 1 else 3.0])

    out = np.full(3, SENTINEL)
    result = pykoristar_vectorized.equity.cost_of_equity(1.0, 1.0, Volatile(), out=out)
    assert result is out and Volatile.calls == 1
    assert out.tolist() == [pykoristar.equity.cost_of_equity(1.0, 1.0, S0) for S0 in (1.0, 2.0, 3.0)]


def test_out_over_an_input_of_an_accepted_call_is_computed_in_place():
    S0 = np.array([1.0, 2.0, 4.0])
    pykoristar_vectorized.equity.cost_of_equity(1.0, 1.0, S0, out=S0)
    assert S0.tolist() == [1.0, 0.0, -0.5]


def _small(function, refused, layout):
    """The refused call of `function` as a small call laid out as `layout`: its arguments, the
    where= mask, and which argument (if any) the first out= array is."""
    if layout == "scalars":  # Python numbers, 0-d out=
        return list(refused.arguments), True, None
    size = 1 if layout == "one element" else 7
    arrays = []
    for kind, good, bad in zip(function.kinds, accepted_call(function), refused.arguments):
        values = np.full(size, good, dtype=np.int64 if kind == "integer" else np.float64)
        values[-1] = bad
        arrays.append(values)
    where = np.arange(size) % 2 == 0 if layout == "where" else True  # the refused last element kept
    over = next((k for k, kind in enumerate(function.kinds) if kind == "value"), None) \
        if layout == "out over an input" else None
    return arrays, where, over


@pytest.mark.parametrize("layout", ["scalars", "one element", "where", "out over an input"])
@pytest.mark.parametrize("sensitivities", [False, True], ids=["values", "sensitivities"])
@pytest.mark.parametrize(("function", "refused"), REFUSING, ids=[f.name for f, _ in REFUSING])
def test_a_small_refused_call_leaves_every_out_array_as_it_was(function, refused, sensitivities, layout, threads):
    # Small calls are computed into fresh outputs that out= receives once the call is accepted.
    if sensitivities and not function.partials:
        pytest.skip(f"{function.name} has no sensitivities")
    arguments, where, over = _small(function, refused, layout)
    shape = np.shape(arguments[0]) if layout != "scalars" else ()
    outs = [np.full(shape, SENTINEL) for _ in range(1 + len(function.partials) if sensitivities else 1)]
    if over is not None:
        outs[0] = arguments[over]
    before = [out.copy() for out in outs]
    array_function = getattr(getattr(pykoristar_vectorized, function.area), function.name)
    with pytest.raises(ValueError) as raised:
        if sensitivities:
            pykoristar_vectorized.sensitivities(array_function, *arguments, out=tuple(outs), where=where)
        else:
            array_function(*arguments, out=outs[0], where=where)
    assert str(raised.value) == refused.message
    for out, kept in zip(outs, before):
        assert np.array_equal(out, kept), "written"


@pytest.mark.parametrize("function", [f for f in FUNCTIONS if not f.generalised], ids=repr)
def test_a_small_accepted_call_writes_out_as_the_call_without_it(function):
    # Into out= through fresh outputs (or straight, where nothing can be refused): the same bits,
    # the masked elements as out= had them, out= itself given back.
    arguments = [np.full(3, value, dtype=np.int64 if kind == "integer" else np.float64)
                 for kind, value in zip(function.kinds, accepted_call(function))]
    array_function = getattr(getattr(pykoristar_vectorized, function.area), function.name)
    expected = array_function(*arguments)
    expected = expected if isinstance(expected, tuple) else (expected,)
    outs = tuple(np.full(3, SENTINEL, dtype=e.dtype) for e in expected)
    where = np.array([True, False, True])
    result = array_function(*arguments, out=outs if len(outs) > 1 else outs[0], where=where)
    assert (result if isinstance(result, tuple) else (result,)) == outs or result is outs[0]
    for out, e in zip(outs, expected):
        assert out[1] == (SENTINEL if out.dtype != bool else bool(SENTINEL))
        assert out[[0, 2]].tobytes() == e[[0, 2]].tobytes()
    scalars = array_function(*accepted_call(function), out=tuple(np.empty((), dtype=e.dtype) for e in expected))
    scalars = scalars if isinstance(scalars, tuple) else (scalars,)
    assert [s.tobytes() for s in scalars] == [e[0].tobytes() for e in expected]


@pytest.mark.parametrize("layout", ["another shape", "int64", "read-only"])
def test_a_small_call_s_out_that_does_not_fit_gets_numpy_s_own_error(layout):
    out = np.empty(2) if layout == "another shape" else np.empty(3, dtype=np.int64 if layout == "int64" else None)
    out.flags.writeable = layout != "read-only"
    S0 = np.array([1.0, 2.0, 4.0])
    function = pykoristar_vectorized.equity.cost_of_equity
    with pytest.raises(Exception) as expected:
        function.ufunc(1.0, 1.0, S0, out=out)
    with pytest.raises(type(expected.value)) as raised:
        function(1.0, 1.0, S0, out=out)
    assert str(raised.value) == str(expected.value)


def test_a_small_call_s_out_may_be_larger_than_its_inputs_or_of_another_float_type():
    out = np.full(3, SENTINEL, dtype=np.float32)
    assert pykoristar_vectorized.equity.cost_of_equity(1.0, 1.0, 2.0, out=out) is out
    assert out.tolist() == [np.float32(pykoristar.equity.cost_of_equity(1.0, 1.0, 2.0))] * 3
    wide = np.full((1, 3), SENTINEL)
    assert pykoristar_vectorized.equity.cost_of_equity(1.0, 1.0, np.array([1.0, 2.0, 4.0]), out=wide) is wide
    assert wide.tolist() == [[1.0, 0.0, -0.5]]
