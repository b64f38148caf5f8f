"""sensitivities(): every formula's value and first partial derivatives, on arrays.

The accuracy against exact derivatives (mpmath), the value's bits and refusals against the array
function, the conventions at kinks, and the call's own surface: functions it takes, broadcasting,
series shapes, out= and where=.
"""

import math
import os
import pathlib

import numpy as np
import pytest

import pykoristar
import pykoristar_vectorized as kv
from registry import generated
from pykoristar_vectorized import sensitivities

mpmath = pytest.importorskip("mpmath")  # the test extra's; a wheel's own run has pytest alone
import sensitivity_reference  # noqa: E402  (needs mpmath)

DIFFERENTIABLE = sensitivity_reference.DIFFERENTIABLE
BOUND = 1e-11  # relative, in the usual ranges


def same_bits(a, b):
    a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
    return a.shape == b.shape and bool(np.all((a.view(np.int64) == b.view(np.int64)) | (np.isnan(a) & np.isnan(b))))


DRAWS = 200  # usual calls per function
TABLE = pathlib.Path(__file__).resolve().parents[1] / "docs" / "generated" / "sensitivities-accuracy.md"
WORST = {}  # function name: (worst relative error, the parameter it is of)


@pytest.mark.parametrize("row", DIFFERENTIABLE)
def test_partials_match_exact_derivatives_in_the_usual_ranges(row):
    rng = np.random.default_rng(sum(map(ord, row.name)))
    worst = (0.0, row.partials[0].name)
    for _ in range(DRAWS):
        call = sensitivity_reference.usual_call(row, rng)
        computed = sensitivities(row.scalar, **call).partials
        for name, exact in sensitivity_reference.exact_partials(row, call).items():
            for value, reference in zip(np.atleast_1d(computed[name]), exact if isinstance(exact, list) else [exact]):
                error = sensitivity_reference.relative_error(float(value), reference)
                assert error <= BOUND, f"{row.name} d/d{name} at {call}: {value!r} vs {reference}, {error:.2e}"
                worst = max(worst, (error, name))
    WORST[row.name] = worst


WIDE_DRAWS = 300  # calls per function at wide magnitudes: enough to meet a growth beyond range
WIDE_BOUND = 1e-13  # relative, over the value's own error (sensitivity_reference.wide_scan)
WIDE = {}  # function name: (partials checked, worst error over the value's own, the parameter it is of)


def _flat_names(row, call):
    return [p.name for p in row.partials for _ in (call[p.name] if p.kind == "series" else [None])]


@pytest.mark.parametrize("row", DIFFERENTIABLE)
def test_partials_are_of_the_right_kind_and_accurate_at_wide_magnitudes(row):
    """Arguments log-uniform over 1e-250..1e250, of either sign: wherever the value is finite and the
    exact partial a nonzero normal double, the partial is never 0, infinite, NaN or of the other
    sign, and it is as accurate as the value's own conditioning allows."""
    rng = np.random.default_rng(sum(map(ord, row.name)))
    checked, wrong, (error, index, call) = sensitivity_reference.wide_scan(row, WIDE_DRAWS, rng)
    assert not wrong, [(_flat_names(row, c)[i], c, got, float(exact)) for c, i, got, exact in wrong[:3]]
    assert error <= WIDE_BOUND, f"{row.name} at {call}: {error:.2e}"
    WIDE[row.name] = (checked, error, _flat_names(row, call)[index] if call else row.partials[0].name)


@pytest.mark.parametrize("function, arguments, name, exact", [
    # A relative of one price of 0: the partial by it is prev_index / prev_1, not 0 / 0.
    (pykoristar.equity.index_value_line_geo, (100.0, [0.0], [1.0]), "prices_now", [100.0]),
    # The value overflows (1e310) but the partials by the prices do not: prev_index g / (n now_i).
    (pykoristar.equity.index_value_line_geo, (1e300, [1e10, 1e10], [1.0, 1.0]), "prices_now", [5e299, 5e299]),
    # The product of the relatives underflows, their geometric mean does not.
    (pykoristar.equity.index_value_line_geo, (5.883849624921741e-179, [1.9913842393048928e+103,
     1.1140569916590602e-206], [1.9053494208288114e+90, 1.281282623613829e+188]), "prev_index",
     3.014542789106048e-191),
    # Through the hedge ratio the chain rule took (Cu - Cd) / (Su - Sd)^2, which underflows.
    (pykoristar.options.loan_binomial, (-3.766264095664868e+145, 7.109228523431175e+97, 2.2504553418957585e+188,
     5.660717632781657e+236, -0.10752067452732172), "Su", 7.454887838652466e-92),
    (pykoristar.options.loan_binomial, (-3.766264095664868e+145, 7.109228523431175e+97, 2.2504553418957585e+188,
     5.660717632781657e+236, -0.10752067452732172), "Sd", -2.963739449318736e-140),
    (pykoristar.options.loan_binomial, (-3.766264095664868e+145, 7.109228523431175e+97, 2.2504553418957585e+188,
     5.660717632781657e+236, -0.10752067452732172), "Cd", 4.4545182529924266e-49),
    # -Sd / (Su - Sd) - 1 cancelled to 4 digits; -Su / ((Su - Sd)(1 + r)) does not.
    (pykoristar.options.loan_binomial, (1.0, 0.0, 1e-12, 1.0, 0.05), "Cd", 9.523809523819047e-13),
])
def test_partials_at_the_edges(function, arguments, name, exact):
    got = np.atleast_1d(sensitivities(function, *arguments).partials[name])
    for value, reference in zip(got, np.atleast_1d(exact)):
        assert math.isclose(value, reference, rel_tol=1e-14), (name, got)


@pytest.mark.parametrize("function, arguments, name, exact", [
    # e^(r t) underflows (e^-807); t p0 e^(r t) is a normal double: the chain rule gave 0.
    (pykoristar.rates.compound_continuous, (1.0853057262688335e+238, 20.704357189566654, -38.98651383426007), "r",
     -1.16948907370197e-111),
    (pykoristar.options.profit_call, (60.48485653649714, -4.096317752931706e-191, -1.1779948569893692e+54,
     27.19726666269835, -28.634442778705328), "r", -2.0360758538636722e-283),
    # e^((r - q) tau) underflows, S tau e^((r - q) tau) does not.
    (pykoristar.forwards.forward_price_cont_yield, (7.069131247825109e+215, 13.012960878560943,
     1.6143410831866967e-193, -92.62797133720417), "q", 2.1532857565540373e-306),
    # (1 + r)^3 overflows, 3 d_3 / (1 + r)^4 is a normal double: the chain rule gave 0.
    (pykoristar.equity.ddm_infinite, ([-5.479991055202667e-143, 2.3877184309262812e-87, 1.0810213294346316e+172,
     2.1580482967213223e-93], 3.090536185656895e+111), "r", -3.554841045923071e-274),
    # 1 + r rounds to 1, and pow(1, tau) is 1 where (1 + r)^tau is 2.3e-142.
    (pykoristar.options.price_binomial_one_period, (1.889663220892282e+219, 9.137496025012918e-214,
     40.168809015516544, 1.0364281910580155e-106, -3.146736303560496e+108), "B_hat", -2.2943778594960765e-142),
])
def test_partials_through_a_growth_beyond_a_double_s_range(function, arguments, name, exact):
    """To the growth's own conditioning: e^x of an x rounded carries |x| ulps, here up to a thousand."""
    got = np.atleast_1d(sensitivities(function, *arguments).partials[name])[-1]
    assert math.isclose(got, exact, rel_tol=2e-13), (name, got)


@pytest.fixture(scope="module", autouse=True)
def write_table(figures):
    """After a complete run, the table of worst errors into the folder PYKORISTAR_TABLES names, as
    test_reference.py writes its own (make regenerate: the manual's)."""
    yield
    folder = os.environ.get("PYKORISTAR_TABLES")
    if len(WORST) < len(DIFFERENTIABLE) or len(WIDE) < len(DIFFERENTIABLE) or not folder:
        return
    lines = [f"<!-- Written by make regenerate (tests/test_sensitivities.py) with mpmath {mpmath.__version__}; "
             "do not edit. -->", "",
             f"| function | worst relative error of a partial, {DRAWS} usual calls | by "
             f"| at wide magnitudes, {WIDE_DRAWS} calls: partials checked, of the wrong kind "
             "| worst relative error there, over the value's own | by |", "|---|---:|---|---:|---:|---|"]
    for row in DIFFERENTIABLE:
        error, name = WORST[row.name]
        checked, wide_error, wide_name = WIDE[row.name]
        lines.append(f"| `{row.name}` | {'exact' if error == 0 else f'{error:.1e}'} | `{name}` | {checked}, 0 "
                     f"| {'exact' if wide_error == 0 else f'{wide_error:.1e}'} | `{wide_name}` |")
    written = pathlib.Path(folder) / TABLE.name
    written.parent.mkdir(parents=True, exist_ok=True)
    written.write_text("\n".join(lines) + "\n")
    figures.record("sensitivities", "worst relative error", f"{max(e for e, _ in WORST.values()):.1e}")


@pytest.mark.parametrize("row", DIFFERENTIABLE)
def test_the_value_is_the_array_function_s_and_refusals_are_its_own(row):
    """On generated arguments (special values included): the same bits, or the same message."""
    arguments = generated(row, rows=400)
    array_function = getattr(getattr(kv, row.area), row.name)
    try:
        expected = array_function(*arguments)
    except ValueError as error:
        with pytest.raises(ValueError, match=f"^{error}$"):
            sensitivities(array_function, *arguments)
        return
    result = sensitivities(array_function, *arguments)
    assert same_bits(result.value, expected)
    assert list(result.partials) == [p.name for p in row.partials]
    for parameter in row.partials:
        assert result.partials[parameter.name].shape == np.shape(arguments[row.names.index(parameter.name)])


def test_textbook_quantities():
    # A zero-coupon bond priced at yield y, compounded m times a year: P = F (1 + y/m)^(-m T).
    # Its modified duration -P'/P is T / (1 + y/m); its Macaulay duration, T.
    F, y, m, T = 100.0, 0.04, 2, 10.0
    bond = sensitivities(pykoristar.rates.compound_discrete, F, y, m, -T)
    modified = -bond.partials["r"] / bond.value
    assert math.isclose(modified, T / (1 + y / m), rel_tol=1e-14)
    assert math.isclose(modified * (1 + y / m), T, rel_tol=1e-14)
    # A forward's rho: dF/dr = tau S exp(r tau) = tau F.
    forward = sensitivities(pykoristar.forwards.forward_price_no_div, 100.0, 0.03, 0.75)
    assert math.isclose(forward.partials["r"], 0.75 * forward.value, rel_tol=1e-15)
    # The binomial model: the price's partials by the payoffs are the state prices,
    # exp(-r tau) p and exp(-r tau) (1 - p), p = (exp(r tau) - d) / (u - d); by the spot with the
    # replicating portfolio held, the delta itself.
    S0, u, d, r, tau = 100.0, 1.2, 0.9, 0.03, 0.5
    p = (math.exp(r * tau) - d) / (u - d)
    state = sensitivities(pykoristar.options.price_risk_neutral_one_period, S0, u * S0, d * S0, 15.0, 0.0, r, tau)
    assert math.isclose(state.partials["Cu"], math.exp(-r * tau) * p, rel_tol=1e-14)
    assert math.isclose(state.partials["Cd"], math.exp(-r * tau) * (1 - p), rel_tol=1e-14)
    replicated = sensitivities(pykoristar.options.price_binomial_one_period, S0, 0.5, 40.0, r, tau)
    assert replicated.partials["S0"] == 0.5 and replicated.partials["Delta"] == S0
    assert math.isclose(replicated.partials["B_hat"], -((1 + r) ** tau), rel_tol=1e-15)


@pytest.mark.parametrize("function, arguments, value, partials", [
    # At the money a payoff is +0.0, and its partials those of the flat branch: 0.
    (pykoristar.options.payoff_call, (100.0, 100.0), 0.0, (0.0, 0.0)),
    (pykoristar.options.payoff_put, (100.0, 100.0), 0.0, (0.0, 0.0)),
    (pykoristar.options.payoff_asian_call, (100.0, 100.0), 0.0, (0.0, 0.0)),
    (pykoristar.options.payoff_call, (101.0, 100.0), 1.0, (1.0, -1.0)),
    (pykoristar.options.payoff_put, (99.0, 100.0), 1.0, (-1.0, 1.0)),
    (pykoristar.options.payoff_call, (math.nan, 100.0), 0.0, (0.0, 0.0)),  # a NaN payoff is +0.0, flat
    (pykoristar.options.profit_call, (100.0, 100.0, 2.0, 0.0, 1.0), -2.0, (0.0, 0.0, -1.0, -2.0, 0.0)),
    # A growth of base 0 (a rate of -100 %): pow(0, y) is 0 for y > 0, 1 for y = 0.
    (pykoristar.rates.compound_discrete, (100.0, -1.0, 1, 2.0), 0.0, (0.0, 0.0, 0.0)),
    (pykoristar.rates.compound_discrete, (100.0, -1.0, 1, 1.0), 0.0, (0.0, 100.0, 0.0)),
    (pykoristar.rates.compound_discrete, (100.0, -1.0, 1, 0.0), 100.0, (1.0, 0.0, -math.inf)),
    # No time, no growth: exactly the principal, and the rate's partial 0.
    (pykoristar.rates.compound_discrete, (100.0, 0.05, 12, 0.0), 100.0, (1.0, 0.0, None)),
    # The conversions at a rate of 0: d/dm is 0, exactly (-0.0 where it is never positive).
    (pykoristar.rates.continuous_to_nominal, (0.0, 12.0), 0.0, (1.0, -0.0)),
    (pykoristar.rates.nominal_to_continuous, (0.0, 12.0), 0.0, (1.0, 0.0)),
])
def test_conventions(function, arguments, value, partials):
    result = sensitivities(function, *arguments)
    assert same_bits(result.value, value)
    for got, expected in zip(result.partials.values(), partials):
        if expected is not None:
            assert same_bits(got, expected), (function.__name__, dict(result.partials))


@pytest.mark.parametrize("x", [1e-12, -3e-9, 0.004, -0.05, 0.1249, 0.1251, 0.4999, 0.5001, -0.9, 3.0])
def test_the_conversions_partial_by_m_does_not_cancel(x):
    """d/dm of m log(1 + R/m) and of m (exp(r/m) - 1) are differences of nearly equal terms for a
    small rate per period; the rules keep them within a few ulps on both sides of each switch."""
    m = 12.0
    for function, exact in [(pykoristar.rates.nominal_to_continuous,
                             lambda m_: m_ * sensitivity_reference.mp.log(1 + x * m / m_)),
                            (pykoristar.rates.continuous_to_nominal,
                             lambda m_: m_ * (sensitivity_reference.mp.exp(x * m / m_) - 1))]:
        got = sensitivities(function, x * m, m).partials["m"]
        reference = sensitivity_reference.mp.diff(exact, m)
        assert sensitivity_reference.relative_error(float(got), reference) < 1e-14, function.__name__


def test_broadcasting_series_shapes_defaults_and_keywords():
    result = sensitivities(kv.equity.index_cap_weighted, np.array([100.0, 200.0]), [[1.0, 2.0, 3.0]], [[4.0, 5.0]])
    assert result.value.shape == (2,)
    assert {name: p.shape for name, p in result.partials.items()} == {
        "prev_index": (2,), "caps_now": (2, 3), "caps_prev": (2, 2), "J": (2,)}
    assert same_bits(result.partials["J"], result.partials["caps_prev"][:, 0])  # J default 0.0 given
    one = sensitivities(kv.options.price_binomial_one_period, S0=100.0, Delta=0.5, B_hat=40.0, r=0.05)
    assert list(one.partials) == ["S0", "Delta", "B_hat", "r", "tau"]
    assert same_bits(one.value, kv.options.price_binomial_one_period(100.0, 0.5, 40.0, 0.05, tau=1.0))
    # The integer m has no partial.
    assert list(sensitivities(kv.rates.compound_discrete, 1.0, 0.05, [1, 12], 1.0).partials) == ["p0", "r", "years"]


def test_the_scalar_and_the_array_function_give_the_same():
    a = sensitivities(pykoristar.rates.continuous_to_nominal, [0.01, 0.05], 12.0)
    b = sensitivities(kv.rates.continuous_to_nominal, [0.01, 0.05], 12.0)
    assert same_bits(a.value, b.value) and all(same_bits(a.partials[k], b.partials[k]) for k in a.partials)


def test_out_and_where():
    r = np.array([0.01, 0.02, 0.03])
    out = tuple(np.full(3, -1.0) for _ in range(4))
    result = sensitivities(kv.rates.compound_discrete, 100.0, r, 12, 2.0, out=out, where=r > 0.015)
    assert result.value is out[0] and result.partials["years"] is out[3]
    assert out[0][0] == -1.0 and out[2][0] == -1.0  # masked: as out= had it
    full = sensitivities(kv.rates.compound_discrete, 100.0, r, 12, 2.0)
    assert same_bits(out[2][1:], full.partials["r"][1:])
    # out= over an input: every argument is read before its element's outputs are written.
    values = np.array([0.01, 0.02])
    partial = np.empty(2)
    sensitivities(kv.rates.continuous_to_nominal, values, 12.0, out=(np.empty(2), values, partial))
    assert same_bits(values, sensitivities(kv.rates.continuous_to_nominal, [0.01, 0.02], 12.0).partials["r"])


@pytest.mark.parametrize("layout", ["the same array twice", "overlapping views"])
def test_out_arrays_that_share_memory_are_refused_and_left_alone(layout):
    buffer = np.full(8, -1.0)
    outs = (buffer[:4],) * 4 if layout == "the same array twice" else (buffer[:4], buffer[3:7], np.empty(4), np.empty(4))
    with pytest.raises(ValueError, match=r"^ddm_gordon_growth\(\): two of the out= arrays share memory"):
        sensitivities(kv.equity.ddm_gordon_growth, 1.0, 0.05, np.full(4, 0.01), out=outs)
    assert (buffer == -1.0).all()
    with pytest.raises(ValueError, match=r"^payoff_binomial_call\(\): two of the out= arrays share memory"):
        kv.options.payoff_binomial_call(130.0, 90.0, 100.0, out=outs[:2])


def test_out_arrays_may_be_interleaved_columns_of_one_array():
    block = np.empty((3, 4))
    g = np.array([0.01, 0.02, 0.03])
    result = sensitivities(kv.equity.ddm_gordon_growth, 1.0, 0.05, g, out=tuple(block.T))
    expected = sensitivities(kv.equity.ddm_gordon_growth, 1.0, 0.05, g)
    assert same_bits(block[:, 0], expected.value) and same_bits(result.partials["g"], expected.partials["g"])


@pytest.mark.parametrize("function, message", [
    (pykoristar.options.payoff_binomial_call, "payoff_binomial_call() has no sensitivities: its result is a pair"),
    (pykoristar.options.check_put_call_parity, "check_put_call_parity() has no sensitivities: its result is a boolean"),
    (math.exp, "sensitivities() takes a function of pykoristar or pykoristar_vectorized"),
    ([], "sensitivities() takes a function of pykoristar or pykoristar_vectorized"),
])
def test_functions_without_sensitivities_are_refused(function, message):
    with pytest.raises(TypeError, match=message.replace("(", r"\(").replace(")", r"\)")):
        sensitivities(function, 1.0, 2.0, 3.0)


def test_refusals_are_the_array_function_s():
    with pytest.raises(ValueError, match="^g must be less than r$"):
        sensitivities(kv.equity.ddm_gordon_growth, 1.0, 0.05, [0.01, 0.06])
    with pytest.raises(ValueError, match="must fit in a 32-bit signed int"):
        sensitivities(kv.rates.compound_discrete, 1.0, 0.05, 2**40, 1.0)
    with pytest.raises(TypeError, match="missing a required argument: 'K'"):
        sensitivities(kv.options.payoff_call, 1.0)


WITH_DEFAULTS = [row for row in DIFFERENTIABLE if any(p.default is not None for p in row.parameters)]


def test_each_function_binds_its_own_names_and_defaults():
    # Bound once per function: calls of one function between another's keep each its own.
    from pykoristar_vectorized import _catalogue

    assert WITH_DEFAULTS
    for _ in range(2):
        for row in WITH_DEFAULTS:
            array_function = getattr(getattr(kv, row.area), row.name)
            required = [p for p in row.parameters if p.default is None]
            given = [(2 if p.kind == "integer" else [0.5, 0.25] if p.kind == "series" else 0.5) for p in required]
            short = sensitivities(row.scalar, *given)
            named = sensitivities(array_function, **{p.name: value for p, value in zip(required, given)})
            full = sensitivities(array_function, *given, *(p.default for p in row.parameters[len(required):]))
            assert list(short.partials) == list(named.partials) == [p.name for p in row.partials]
            for result in (short, named):
                assert same_bits(result.value, full.value), row.name
                assert all(same_bits(result.partials[k], full.partials[k]) for k in full.partials), row.name
            assert _catalogue.BY_NAME[row.name] is row


@pytest.mark.parametrize("case", ["too many", "unknown keyword", "given twice", "missing"])
def test_a_call_that_does_not_fit_is_worded_as_the_signature_words_it(case):
    row = WITH_DEFAULTS[0]
    count = len(row.parameters)
    args, kwargs = {
        "too many": ([1.0] * (count + 1), {}),
        "unknown keyword": ([1.0] * count, {"nonesuch": 1.0}),
        "given twice": ([1.0] * count, {row.parameters[0].name: 1.0}),
        "missing": ([], {row.parameters[-1].name: 1.0}),
    }[case]
    with pytest.raises(TypeError) as expected:
        row.signature.bind(*args, **kwargs)
    with pytest.raises(TypeError) as raised:
        sensitivities(getattr(getattr(kv, row.area), row.name), *args, **kwargs)
    assert str(raised.value) == f"{row.name}(): {expected.value}"


@pytest.mark.parametrize("m", [1, 12, 2**31 - 1, -(2**31)])
def test_an_integer_given_as_a_python_int_is_the_int64_array_s(m):
    value = kv.rates.compound_discrete(100.0, 0.05, m, 1.0)
    assert type(value) is np.ndarray and value.shape == ()
    assert same_bits(value, kv.rates.compound_discrete(100.0, 0.05, np.array(m), 1.0))
    result = sensitivities(kv.rates.compound_discrete, 100.0, 0.05, m, 1.0)
    expected = sensitivities(kv.rates.compound_discrete, 100.0, 0.05, np.array(m), 1.0)
    for got, wanted in zip([result.value, *result.partials.values()], [expected.value, *expected.partials.values()]):
        assert type(got) is np.ndarray and got.shape == () and same_bits(got, wanted)


@pytest.mark.parametrize("m", [2**31, -(2**31) - 1, 2**70, -(2**70)])
def test_a_python_int_beyond_the_core_s_int_is_refused(m):
    refusal = "must fit in a 32-bit signed int"
    with pytest.raises(ValueError, match=refusal):
        kv.rates.compound_discrete(100.0, 0.05, m, 1.0)
    with pytest.raises(ValueError, match=refusal):
        sensitivities(kv.rates.compound_discrete, 100.0, 0.05, m, 1.0)


@pytest.mark.parametrize("p0", [100, 2**62 + 1, 2**63, -(2**63), 2**80, -(2**64)])
def test_a_python_int_for_a_number_is_the_float_s(p0):
    if not -(2**63) <= p0 < 2**64 and np.lib.NumpyVersion(np.__version__) < "2.0.0":
        # NumPy 1 holds such an int as an object only, which the array functions refuse by name
        for call in (lambda: kv.rates.compound_continuous(p0, 0.05, 1),
                     lambda: sensitivities(kv.rates.compound_continuous, p0, 0.05, 1)):
            with pytest.raises(TypeError, match="argument 'p0' takes numbers, not object values"):
                call()
        return
    assert same_bits(kv.rates.compound_continuous(p0, 0.05, 1), kv.rates.compound_continuous(float(p0), 0.05, 1.0))
    result = sensitivities(kv.rates.compound_continuous, p0, 0.05, 1)
    expected = sensitivities(kv.rates.compound_continuous, float(p0), 0.05, 1.0)
    assert all(same_bits(result.partials[k], expected.partials[k]) for k in expected.partials)
