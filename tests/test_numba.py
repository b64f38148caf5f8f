"""The scalar functions inside Numba-compiled code: the scalar module's bits and refusals, the
same arguments (positional, by name, defaults), and the ways compiled code is used."""

import math
import pathlib
import re

import numpy as np
import pytest

numba = pytest.importorskip("numba")

import pykoristar  # noqa: E402
from pykoristar import equity, forwards, options, rates  # noqa: E402
from pykoristar_vectorized import sensitivities  # noqa: E402
from registry import FUNCTIONS, INTEGER_OUT_OF_RANGE, refused_calls  # noqa: E402
from vectorized_registry import bits  # noqa: E402

FAILED = {"value": math.nan, "boolean": False, "pair": (math.nan, math.nan)}


def compiled(function, result):
    """`function` called in compiled code: (result, refused), the refusal caught there."""
    failed = FAILED[result]

    @numba.njit
    def call(*arguments):
        try:
            return function(*arguments), False
        except Exception:
            return failed, True

    return call


def row(arguments, i):
    return [a[i] if a.ndim > 1 else a[i].item() for a in arguments]


# Every call the list says a function refuses (a series as a float64 array).
REFUSED_CALLS = [(function.scalar, tuple(np.array(a) if isinstance(a, list) else a for a in arguments), message)
                 for function in FUNCTIONS for arguments, message, _ in refused_calls(function)]


@pytest.mark.parametrize(("call", "arguments", "message"), REFUSED_CALLS,
                         ids=lambda value: getattr(value, "__name__", None))
def test_a_refusal_reaches_the_caller_as_value_error_with_the_core_s_message(call, arguments, message):
    @numba.njit
    def run(*values):
        return call(*values)

    with pytest.raises(ValueError) as raised:
        run(*arguments)
    assert str(raised.value) == message
    if not any(type(a) is int and a in INTEGER_OUT_OF_RANGE for a in arguments):  # the scalar binding's TypeError
        with pytest.raises(ValueError, match=message):
            call(*[a.tolist() if isinstance(a, np.ndarray) else a for a in arguments])


@numba.njit
def named_and_default_arguments():
    return (options.check_put_call_parity(10.0, 2.0, 100.0, 95.0, 0.05, 0.5),
            options.check_put_call_parity(10.0, 2.0, 100.0, 95.0, 0.05, 0.5, q=0.02, tol=1e-6),
            options.check_put_call_parity(C=10.0, P=2.0, S=100.0, K=95.0, r=0.05, tau=0.5, D=1.0),
            options.price_binomial_one_period(100.0, 0.5, 40.0, 0.05),
            options.price_risk_neutral_one_period(100.0, 120.0, 80.0, 20.0, 0.0, 0.05, tau=0.5),
            equity.index_cap_weighted(100.0, np.array([2.0, 1.0]), np.array([3.0]), J=1.0),
            rates.compound_discrete(p0=100.0, r=0.05, m=np.int32(12), years=2),
            forwards.forward_price_no_div(100, True, 1))


def test_arguments_by_position_by_name_and_by_default_as_in_python():
    expected = (options.check_put_call_parity(10.0, 2.0, 100.0, 95.0, 0.05, 0.5),
                options.check_put_call_parity(10.0, 2.0, 100.0, 95.0, 0.05, 0.5, q=0.02, tol=1e-6),
                options.check_put_call_parity(C=10.0, P=2.0, S=100.0, K=95.0, r=0.05, tau=0.5, D=1.0),
                options.price_binomial_one_period(100.0, 0.5, 40.0, 0.05),
                options.price_risk_neutral_one_period(100.0, 120.0, 80.0, 20.0, 0.0, 0.05, tau=0.5),
                equity.index_cap_weighted(100.0, [2.0, 1.0], [3.0], J=1.0),
                rates.compound_discrete(p0=100.0, r=0.05, m=12, years=2),
                forwards.forward_price_no_div(100, True, 1))
    assert named_and_default_arguments() == expected


@pytest.mark.parametrize(("function", "arguments", "named"), [
    (rates.compound_discrete, (100.0, 0.05, 12.0, 1.0), "'m' takes an integer, not float64"),
    (forwards.forward_price_no_div, (100.0, "x", 1.0), "'r' takes a number, not unicode_type"),
    (equity.index_price_weighted, (np.ones(3, dtype=np.int64), 2.0), "'prices' takes a 1-D float64 array"),
    (equity.index_price_weighted, (np.ones((2, 3)), 2.0), "'prices' takes a 1-D float64 array"),
], ids=["float m", "str value", "int64 series", "2-D series"])
def test_an_argument_of_the_wrong_type_is_a_typing_error_naming_it(function, arguments, named):
    @numba.njit
    def run(*values):
        return function(*values)

    with pytest.raises(numba.core.errors.TypingError, match=named):
        run(*arguments)


def test_series_may_be_strided_and_the_function_a_global():
    from pykoristar.equity import ddm_multi_period

    @numba.njit
    def run(dividends):
        return ddm_multi_period(dividends[::2], 100.0, 0.05), ddm_multi_period(dividends, 100.0, 0.05)

    dividends = np.array([1.0, 9.0, 2.0, 9.0, 3.0])
    assert run(dividends) == (pykoristar.equity.ddm_multi_period([1.0, 2.0, 3.0], 100.0, 0.05),
                              pykoristar.equity.ddm_multi_period(dividends.tolist(), 100.0, 0.05))


def test_parallel_loops_give_the_scalar_bits():
    @numba.njit(parallel=True)
    def forwards_of(S, r, tau):
        out = np.empty_like(S)
        for i in numba.prange(S.shape[0]):
            out[i] = forwards.forward_price_no_div(S[i], r[i], tau[i])
        return out

    rng = np.random.default_rng(7)
    S, r, tau = rng.uniform(1, 200, 20_000), rng.normal(0.03, 0.05, 20_000), rng.uniform(0, 30, 20_000)
    expected = [pykoristar.forwards.forward_price_no_div(*values) for values in zip(S.tolist(), r.tolist(), tau.tolist())]
    np.testing.assert_array_equal(bits(forwards_of(S, r, tau)), bits(expected))


def test_user_vectorize_and_guvectorize_functions_call_them():
    @numba.vectorize(["float64(float64, float64, float64)"])
    def gordon_or_nan(D1, r, g):
        return equity.ddm_gordon_growth(D1, r, g) if g < r else math.nan

    @numba.guvectorize(["void(float64[:], float64, float64[:])"], "(n),()->()")
    def infinite(dividends, r, out):
        out[0] = equity.ddm_infinite(dividends, r)

    g = np.array([0.01, 0.07, -0.02])
    expected = [pykoristar.equity.ddm_gordon_growth(2.0, 0.05, x) if x < 0.05 else math.nan for x in g]
    np.testing.assert_array_equal(bits(gordon_or_nan(2.0, 0.05, g)), bits(expected))
    dividends = np.arange(12.0).reshape(3, 4)
    assert infinite(dividends, 0.05).tolist() == [pykoristar.equity.ddm_infinite(d, 0.05) for d in dividends.tolist()]


CACHED = """
import sys
import numba
import numpy as np
from pykoristar import options, rates
from pykoristar_vectorized import sensitivities

@numba.njit(cache=True)
def run(ST):
    total = 0.0
    for x in ST:
        total += options.profit_call(x, 100.0, 5.0, 0.05, 1.0) + rates.compound_discrete(x, 0.05, 12, 1.0)
        total += sensitivities(rates.compound_discrete, x, 0.05, 12, 1.0).partials.r
    return total

print(run(np.linspace(50.0, 150.0, 101)).hex(), sum(run.stats.cache_hits.values()),
      sum(run.stats.cache_misses.values()))
"""


def test_cached_compilation_loads_in_a_fresh_interpreter_with_the_same_bits(run_python, tmp_path):
    (tmp_path / "cached.py").write_text(CACHED)
    code = f"import sys; sys.path.insert(0, {str(tmp_path)!r}); import cached"
    first, second = run_python(code), run_python(code)
    assert first.returncode == 0 and second.returncode == 0, first.stderr + second.stderr
    (value, hits, misses), (again, hits_again, misses_again) = first.stdout.split(), second.stdout.split()
    assert (hits, misses, hits_again, misses_again) == ("0", "1", "1", "0")  # compiled once, then loaded
    expected = 0.0  # a running sum, as the compiled loop adds (Python's sum() compensates)
    for x in np.linspace(50.0, 150.0, 101).tolist():
        expected += pykoristar.options.profit_call(x, 100.0, 5.0, 0.05, 1.0) + pykoristar.rates.compound_discrete(
            x, 0.05, 12, 1.0)
        expected += float(sensitivities(pykoristar.rates.compound_discrete, x, 0.05, 12, 1.0).partials["r"])
    assert float.fromhex(value) == float.fromhex(again) == expected


def test_no_import_is_needed_and_nothing_loads_without_numba(run_python):
    registered = run_python("""
        import numba
        from pykoristar import forwards
        print(numba.njit(lambda S: forwards.forward_price_no_div(S, 0.05, 1.0))(100.0).hex())
    """)
    assert registered.returncode == 0, registered.stderr
    assert float.fromhex(registered.stdout.strip()) == pykoristar.forwards.forward_price_no_div(100.0, 0.05, 1.0)
    untouched = run_python("""
        import sys, pykoristar, pykoristar_vectorized
        print(sorted(name for name in sys.modules if name.startswith("numba") or name.endswith("_numba")))
    """)
    assert untouched.stdout.strip() == "[]", untouched.stderr


def test_monte_carlo_example_prices_the_call_near_black_scholes(run_python):
    example = pathlib.Path(__file__).resolve().parents[1] / "examples" / "monte_carlo_numba.py"
    result = run_python(f"import runpy, sys; sys.argv = ['x', '200000']; runpy.run_path({str(example)!r}, run_name='__main__')")
    assert result.returncode == 0, result.stderr
    price, margin = map(float, re.search(r"price (\S+) ± (\S+)", result.stdout).groups())
    assert abs(price - 8.0214) < margin  # Black-Scholes: S0 100, K 105, r 5 %, sigma 20 %, one year


# --- Refusals never dropped in parallel code ---------------------------------------------------
# Every function in a prange loop, each spelling, is the conformance table's (its Numba fronts).

def test_the_dropped_refusal_of_a_prange_loop_is_refused_directly_and_through_a_helper():
    # Numba would drop the refusal at g[54_321] and leave 45,679 elements unwritten
    g = np.full(100_000, 0.01)
    g[54_321] = 0.07

    @numba.njit
    def helper(x):
        return 2.0 * equity.ddm_gordon_growth(1.0, 0.05, x)

    @numba.njit(parallel=True)
    def direct(g):
        out = np.full(g.size, -999.0)
        for i in numba.prange(g.size):
            out[i] = equity.ddm_gordon_growth(1.0, 0.05, g[i])
        return out

    @numba.njit(parallel=True)
    def through_helper(g):
        out = np.full(g.size, -999.0)
        for i in numba.prange(g.size):
            out[i] = helper(g[i])
        return out

    with pytest.raises(numba.core.errors.UnsupportedError, match=r"equity\.ddm_gordon_growth\(\) can refuse"):
        direct(g)
    with pytest.raises(numba.core.errors.UnsupportedError, match=r"helper\(\) \(it calls equity\.ddm_gordon_growth"):
        through_helper(g)
    with pytest.raises(ValueError, match="g must be less than r"):  # the same loop without parallel=True
        numba.njit(direct.py_func)(g)


def test_a_guarded_function_outside_the_prange_loop_of_parallel_code_still_raises():
    @numba.njit(parallel=True)
    def run(g):
        out = np.empty(g.size)
        for i in numba.prange(g.size):
            out[i] = forwards.forward_price_no_div(100.0, g[i], 1.0)
        return out, equity.ddm_gordon_growth(1.0, 0.05, g[0])

    assert run(np.array([0.01, 0.02]))[1] == pykoristar.equity.ddm_gordon_growth(1.0, 0.05, 0.01)
    with pytest.raises(ValueError, match="g must be less than r"):
        run(np.array([0.07, 0.02]))


@pytest.mark.parametrize("kind", ["vectorize", "vectorize of a partial", "guvectorize"])
def test_a_function_that_can_refuse_is_refused_in_a_parallel_ufunc(kind):
    with pytest.raises(numba.core.errors.UnsupportedError, match=r"target='parallel' @vectorize or @guvectorize"):
        if kind == "vectorize":
            numba.vectorize(["float64(float64)"], target="parallel")(
                lambda g: equity.ddm_gordon_growth(1.0, 0.05, g))
        elif kind == "vectorize of a partial":
            numba.vectorize(["float64(float64)"], target="parallel")(
                lambda g: sensitivities(equity.ddm_gordon_growth, 1.0, 0.05, g).partials.g)
        else:
            @numba.guvectorize(["void(float64[:], float64[:])"], "(n)->()", target="parallel")
            def gordon(g, out):
                out[0] = rates.compound_discrete(100.0, g[0], 12, 1.0) + equity.ddm_gordon_growth(1.0, 0.05, g[0])


def test_numba_s_entry_point_loads_nothing_of_the_array_functions(run_python):
    # Numba runs the entry point in every process that compiles anything: it loads the C library
    # the list and the overloads, and leaves the array functions (and the table libraries) unimported.
    result = run_python("""
        import sys, numba
        assert numba.njit(lambda x: x + 1)(1) == 2
        print(sorted(name for name in sys.modules if name.startswith("pykoristar_vectorized.")
                     or name in ("polars", "pyarrow", "pandas")))
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == str(sorted([
        "pykoristar_vectorized._c_library", "pykoristar_vectorized._catalogue", "pykoristar_vectorized._model",
        "pykoristar_vectorized._numba", "pykoristar_vectorized._numba_overloads",
        "pykoristar_vectorized._optional",  # the lookups of the optional libraries, standard library only
        "pykoristar_vectorized._sensitivities", "pykoristar_vectorized._threads", "pykoristar_vectorized._ufuncs"]))


CACHED_HELPER = """
import numba
import pykoristar
from pykoristar import equity
from pykoristar_vectorized import sensitivities

@numba.njit(cache=True)
def helper(x):
    return {call}
"""


@pytest.mark.parametrize("call", ["equity.ddm_gordon_growth(1.0, 0.05, x)",
                                  "pykoristar.equity.ddm_gordon_growth(1.0, 0.05, x)",
                                  "sensitivities(equity.ddm_gordon_growth, 1.0, 0.05, x).partials.g"])
def test_a_helper_loaded_from_numba_s_cache_is_refused_in_a_prange_loop_too(run_python, tmp_path, call):
    # Numba's cache skips the compiler passes for the helper: its compiled code, loaded from the
    # cache, still carries the refusal's mark.
    (tmp_path / "cached_helper.py").write_text(CACHED_HELPER.format(call=call))
    path = f"import sys; sys.path.insert(0, {str(tmp_path)!r})\n"
    warmed = run_python(path + "import cached_helper; print(cached_helper.helper(0.01))")
    assert warmed.returncode == 0, warmed.stderr
    result = run_python(path + """
import numba, numpy as np
from cached_helper import helper

@numba.njit(parallel=True)
def run(g):
    out = np.full(g.size, -999.0)
    for i in numba.prange(g.size):
        out[i] = helper(g[i])
    return out

g = np.full(100_000, 0.01)
g[54_321] = 0.07
try:
    print("unwritten", int((run(g) == -999.0).sum()))
except numba.core.errors.UnsupportedError as error:
    print("refused:", str(error).splitlines()[1])
print("hits", sum(helper.stats.cache_hits.values()))
""")
    assert result.returncode == 0, result.stderr
    assert "refused: helper() (it calls equity.ddm_gordon_growth()) can refuse its arguments" in result.stdout, \
        result.stdout
    assert "hits 1" in result.stdout  # the helper did come from the cache


# Each spelling below ran to completion before, with the refused element (and the rest of its
# thread's chunk) unwritten, or 0.0: whatever the spelling, the compiled code decides.
SPELLINGS = """
import numba
import numpy as np
from numba import prange, types
from numba.experimental import jitclass
from numba.extending import overload, register_jitable
import pykoristar
from pykoristar import equity

def imported_prange(g):
    out = np.full(g.size, -999.0)
    for i in prange(g.size):
        out[i] = equity.ddm_gordon_growth(1.0, 0.05, g[i])
    return out

@register_jitable
def jitable(x):
    return equity.ddm_gordon_growth(1.0, 0.05, x)

@numba.njit
def nested(x):
    return 1.0 + jitable(x)

@numba.njit
def nested_twice(x):
    return nested(x) - 1.0

def through_nested_helpers(g):
    out = np.full(g.size, -999.0)
    for i in prange(g.size):
        out[i] = nested_twice(g[i])
    return out

def through_register_jitable(g):
    out = np.full(g.size, -999.0)
    for i in numba.prange(g.size):
        out[i] = jitable(g[i])
    return out

def overloaded(x):
    raise NotImplementedError

@overload(overloaded)
def _overloaded(x):
    return lambda x: 2.0 * pykoristar.equity.ddm_gordon_growth(1.0, 0.05, x)

def through_overload(g):
    out = np.full(g.size, -999.0)
    for i in numba.prange(g.size):
        out[i] = overloaded(g[i])
    return out

@jitclass([("D1", types.float64)])
class Gordon:
    def __init__(self, D1):
        self.D1 = D1

    def value(self, g):
        return equity.ddm_gordon_growth(self.D1, 0.05, g)

def through_jitclass(g):
    model = Gordon(1.0)
    out = np.full(g.size, -999.0)
    for i in numba.prange(g.size):
        out[i] = model.value(g[i])
    return out

eager = numba.vectorize(["float64(float64)"])(lambda g: equity.ddm_gordon_growth(1.0, 0.05, g))
lazy = numba.vectorize(lambda g: equity.ddm_gordon_growth(1.0, 0.05, g))

def eager_ufunc_on_arrays(g):
    return eager(g)

def lazy_ufunc_in_an_expression(g):
    return 2.0 * lazy(g) + 1.0

def ufunc_per_element(g):
    out = np.full(g.size, -999.0)
    for i in prange(g.size):
        out[i] = eager(g[i])
    return out
"""


# The same spellings with a partial of the call's sensitivities in place of its value.
SENSITIVITIES_SPELLINGS = "from pykoristar_vectorized import sensitivities\n" + re.sub(
    r"(?:pykoristar\.)?equity\.ddm_gordon_growth\(([^()]*)\)",
    r"sensitivities(equity.ddm_gordon_growth, \1).partials.g", SPELLINGS)


@pytest.fixture(scope="module", params=["value", "sensitivities"])
def spellings(request, tmp_path_factory):
    source = SPELLINGS if request.param == "value" else SENSITIVITIES_SPELLINGS
    namespace = {}
    path = tmp_path_factory.mktemp("spellings") / "spellings.py"
    path.write_text(source)
    exec(compile(source, str(path), "exec"), namespace)
    return namespace


@pytest.mark.parametrize("name", ["imported_prange", "through_register_jitable", "through_nested_helpers",
                                  "through_overload",
                                  "through_jitclass", "eager_ufunc_on_arrays", "lazy_ufunc_in_an_expression",
                                  "ufunc_per_element"])
def test_every_spelling_of_a_refusing_call_in_parallel_code_is_refused_at_compile_time(spellings, name):
    g = np.full(10_000, 0.01)
    g[5_432] = 0.07
    with pytest.raises(numba.core.errors.UnsupportedError, match=r"equity\.ddm_gordon_growth\(\)\)? can refuse"):
        numba.njit(parallel=True)(spellings[name])(g)
    if "ufunc" in name:  # Numba gives 0.0 for a ufunc's refused element in serial code too
        with pytest.raises(numba.core.errors.UnsupportedError, match=r"@vectorize function called from compiled"):
            numba.njit(spellings[name])(g)
    else:  # the same code, compiled serially, raises
        with pytest.raises(ValueError, match="g must be less than r"):
            numba.njit(spellings[name])(g)


def test_a_cfunc_that_can_refuse_is_refused_when_it_compiles_and_one_that_cannot_runs():
    with pytest.raises(numba.core.errors.UnsupportedError, match=r"ddm_gordon_growth\(\) can refuse.*@cfunc"):
        numba.cfunc("float64(float64)")(lambda g: equity.ddm_gordon_growth(1.0, 0.05, g))
    forward = numba.cfunc("float64(float64)")(lambda S: forwards.forward_price_no_div(S, 0.05, 1.0))
    assert forward.ctypes(100.0) == pykoristar.forwards.forward_price_no_div(100.0, 0.05, 1.0)


@pytest.mark.parametrize(("m", "refused"), [(np.int8(12), False), (np.int16(12), False), (np.int32(12), False),
                                            (np.uint16(12), False), (np.int64(12), True), (np.uint32(12), True)])
def test_an_integer_type_that_always_fits_32_bits_is_usable_in_a_parallel_loop(m, refused):
    @numba.njit(parallel=True)
    def run(m):
        out = np.zeros(4)
        for i in numba.prange(4):
            out[i] = rates.compound_discrete(100.0, 0.05, m, 1.0 + i)
        return out

    if refused:
        with pytest.raises(numba.core.errors.UnsupportedError, match=r"rates\.compound_discrete\(\) can refuse"):
            run(m)
    else:
        assert run(m).tolist() == [pykoristar.rates.compound_discrete(100.0, 0.05, 12, 1.0 + i) for i in range(4)]


def test_a_refusal_through_a_first_class_function_in_a_parallel_loop_raises_after_the_loop():
    # A function held in a typed List is known only when it runs: the loop counts the refusals.
    from numba.typed import List

    signature = numba.types.float64(numba.types.float64)
    gordon = numba.njit(signature)(lambda g: equity.ddm_gordon_growth(1.0, 0.05, g))
    forward = numba.njit(signature)(lambda r: forwards.forward_price_no_div(100.0, r, 1.0))

    @numba.njit(parallel=True)
    def run(functions, x):
        out = np.full(x.size, -999.0)
        for i in numba.prange(x.size):
            out[i] = functions[0](x[i])
        return out

    @numba.njit
    def refused_and_caught():
        try:
            equity.ddm_gordon_growth(1.0, 0.05, 0.07)
        except Exception:
            return True
        return False

    refusing, accepting = List.empty_list(numba.types.FunctionType(signature)), \
        List.empty_list(numba.types.FunctionType(signature))
    refusing.append(gordon)
    accepting.append(forward)
    g = np.full(10_000, 0.01)
    g[5_432] = 0.07
    with pytest.raises(ValueError, match="refused an element inside a parallel loop .* through a first-class"):
        run(refusing, g)
    assert refused_and_caught()  # a refusal before the loop is no refusal inside it
    g[5_432] = 0.02
    expected = [pykoristar.equity.ddm_gordon_growth(1.0, 0.05, x) for x in g.tolist()]
    np.testing.assert_array_equal(bits(run(refusing, g)), bits(expected))
    np.testing.assert_array_equal(bits(run(accepting, g)),
                                  bits([pykoristar.forwards.forward_price_no_div(100.0, x, 1.0) for x in g.tolist()]))


# --- sensitivities() in compiled code ------------------------------------------------------------

@numba.njit
def sensitivities_by_position_name_and_default(dividends):
    return (sensitivities(options.price_binomial_one_period, 100.0, 0.5, 40.0, 0.05),
            sensitivities(options.price_binomial_one_period, S0=100.0, Delta=0.5, B_hat=40.0, r=0.05, tau=0.5),
            sensitivities(equity.ddm_multi_period, dividends[::2], 100.0, r=0.05),
            sensitivities(rates.compound_discrete, 100.0, 0.05, np.int16(12), 2))


def test_compiled_sensitivities_are_named_tuples_with_the_array_function_s_bits():
    dividends = np.array([1.0, 9.0, 2.0, 9.0, 3.0])
    expected = [sensitivities(pykoristar.options.price_binomial_one_period, 100.0, 0.5, 40.0, 0.05),
                sensitivities(pykoristar.options.price_binomial_one_period, 100.0, 0.5, 40.0, 0.05, 0.5),
                sensitivities(pykoristar.equity.ddm_multi_period, [1.0, 2.0, 3.0], 100.0, 0.05),
                sensitivities(pykoristar.rates.compound_discrete, 100.0, 0.05, 12, 2.0)]
    for got, want in zip(sensitivities_by_position_name_and_default(dividends), expected, strict=True):
        assert got.partials._fields == tuple(want.partials)  # the parameters differentiated by, in order
        assert bits(got.value) == bits(want.value)
        for name, partial in want.partials.items():
            assert np.shape(getattr(got.partials, name)) == partial.shape
            np.testing.assert_array_equal(bits(getattr(got.partials, name)), bits(partial))


@pytest.mark.parametrize(("function", "arguments", "error", "message"), [
    (options.payoff_binomial_call, (110.0, 90.0, 100.0), TypeError,
     r"payoff_binomial_call\(\) has no sensitivities: its result is a pair"),
    (math.exp, (1.0,), TypeError, r"sensitivities\(\) takes a function of pykoristar"),
    (rates.compound_discrete, (100.0, 0.05, 12.0, 1.0), numba.core.errors.TypingError,
     "'m' takes an integer, not float64"),
], ids=["pair result", "not ours", "float m"])
def test_compiled_sensitivities_refuse_what_has_none_and_arguments_of_the_wrong_type(function, arguments, error,
                                                                                    message):
    @numba.njit
    def run(*values):
        return sensitivities(function, *values)

    with pytest.raises(error, match=message):
        run(*arguments)
