"""The scalar functions against independent references: QuantLib, numpy-financial and pandas.

Each row names a function, the reference that computes the same quantity, how its inputs are
drawn, and what agreement is required: the same bits (sign of zero included) where the reference
performs the same floating-point operations with the same libm, else a distance in ULPs by value
(where it takes another route: QuantLib's discount factor is 1 / compound factor, its rate
conversions go through the compound factor; NumPy's `power` is its own SIMD code, not the
platform's `pow`), sized from the measured worst case with room for another libm. The worst distances of
the run are printed at the end; make regenerate writes them into the manual's "checked against"
table, and make test prints how far they drift from it.
"""

import dataclasses
import math
import os
import pathlib
from collections.abc import Callable

import numpy as np
import pytest

from pykoristar import equity, forwards, options, rates
from pykoristar_vectorized import _catalogue

ql = pytest.importorskip("QuantLib")
npf = pytest.importorskip("numpy_financial")
pd = pytest.importorskip("pandas")

ROWS = 3000
TABLE = pathlib.Path(__file__).resolve().parents[1] / "docs" / "generated" / "checked-against.md"

# QuantLib's frequencies are the compounding counts it knows.
FREQUENCIES = [1, 2, 3, 4, 6, 12, 13, 26, 52, 365]
DAY_COUNT = ql.Actual365Fixed()


# --- Inputs -------------------------------------------------------------------------------------

def mixed(rng, n, low, high, edges):
    """n values, uniform on [low, high), about one in eight taken from the edge values."""
    values = rng.uniform(low, high, n)
    pick = rng.random(n) < 0.125
    values[pick] = rng.choice(np.asarray(edges, dtype=np.float64), pick.sum())
    return values


def price(rng, n):
    return mixed(rng, n, 0.01, 1000.0, [0.0, -0.0, 1e-300, 1e6, 1e300])


def rate(rng, n):
    return mixed(rng, n, -0.05, 0.25, [0.0, -0.0, 1e-12, 1.0, 5.0])


def years(rng, n):
    return mixed(rng, n, 0.0, 40.0, [0.0, 1e-9, 1.0, 100.0, 1000.0])


def frequency(rng, n):
    return rng.choice(FREQUENCIES, n)


def dividends(rng, n):
    """n dividend streams of 0 to 40 payments, growing from a random first dividend."""
    streams = []
    for _ in range(n):
        count = int(rng.integers(0, 41))
        streams.append(list(rng.uniform(0.1, 10.0) * (1.0 + rng.uniform(-0.05, 0.1)) ** np.arange(count)))
    return streams


def rows(rng, n, *draws):
    columns = [draw(rng, n) for draw in draws]
    return [tuple(column[i].item() if hasattr(column[i], "item") else column[i] for column in columns)
            for i in range(n)]


# --- References ---------------------------------------------------------------------------------

def compound_factor(r, t, frequency=None):
    """QuantLib's compound factor of a rate r over t years: continuous, or compounded m times a year."""
    if frequency is None:
        return ql.InterestRate(r, DAY_COUNT, ql.Continuous, ql.Annual).compoundFactor(t)
    return ql.InterestRate(r, DAY_COUNT, ql.Compounded, int(frequency)).compoundFactor(t)


def discount_factor(r, t):
    return ql.InterestRate(r, DAY_COUNT, ql.Continuous, ql.Annual).discountFactor(t)


def flat_curve(r):
    return ql.FlatForward(0, ql.NullCalendar(), r, DAY_COUNT, ql.Continuous, ql.Annual)


def payoff(kind, strike):
    return ql.PlainVanillaPayoff(kind, strike)


def quiet(function):
    """numpy-financial evaluates both arms of its rate == 0 branch; the unused one may warn."""
    def call(*arguments):
        with np.errstate(all="ignore"):
            return float(function(*arguments))
    return call


fv, pv, npv = quiet(npf.fv), quiet(npf.pv), quiet(npf.npv)


def pct_change(now, prev):
    return pd.Series([prev, now], dtype="float64").pct_change().iloc[1].item()


# --- The table ----------------------------------------------------------------------------------

@dataclasses.dataclass(frozen=True)
class Reference:
    function: Callable
    reference: str           # what computes the expected value
    inputs: str              # how the inputs are drawn, for the table
    draw: Callable           # (rng, n) -> argument tuples
    expected: Callable       # the reference's value for one argument tuple
    ulps: int | None = None  # largest distance allowed by value; None: the same bits

    @property
    def id(self):
        return f"{self.function.__name__}-{self.reference.split()[0]}"


PRICES = "prices 0.01-1000 with 0, -0, 1e-300, 1e6, 1e300"
RATES = "rates -5 %-25 % with 0, -0, 1e-12, 1, 5"
YEARS = "0-40 years with 0, 1e-9, 1, 100, 1000"

# QuantLib computes the same operations as the core where a case allows 2 ULPs, but with glibc's exp
# and pow, each within an ulp of the core's correctly rounded ones: a product carries that ulp as
# at most two, a difference that cancels (the profits) magnifies it.
REFERENCES = [
    # Discrete and continuous compounding: QuantLib's InterestRate computes the same operations.
    Reference(rates.compound_discrete, "QuantLib InterestRate.compoundFactor (Compounded)",
              f"{PRICES}; {RATES}; m in QuantLib's frequencies; {YEARS}",
              lambda rng, n: rows(rng, n, price, rate, frequency, years),
              lambda p0, r, m, t: p0 * compound_factor(r, t, m), ulps=2),
    # fv raises 1 + r/m with NumPy's power (its own code on AVX-512, a last bit apart from the
    # platform's pow) and negates a zero future value to -0.0.
    Reference(rates.compound_discrete, "numpy-financial fv",
              f"{PRICES}; {RATES}; m in QuantLib's frequencies; {YEARS}",
              lambda rng, n: rows(rng, n, price, rate, frequency, years),
              lambda p0, r, m, t: fv(r / m, m * t, 0.0, -p0), ulps=4),
    Reference(rates.compound_continuous, "QuantLib InterestRate.compoundFactor (Continuous)",
              f"{PRICES}; {RATES}; {YEARS}",
              lambda rng, n: rows(rng, n, price, rate, years),
              lambda p0, r, t: compound_factor(r, t) * p0, ulps=2),
    Reference(rates.roll_forward_cont, "QuantLib InterestRate.compoundFactor (Continuous)",
              f"{PRICES}; {RATES}; {YEARS}",
              lambda rng, n: rows(rng, n, price, rate, years),
              lambda p, r, t: compound_factor(r, t) * p, ulps=2),
    # QuantLib discounts by 1 / compound factor, the core by exp(-(r tau)): two roundings apart.
    Reference(rates.roll_back_cont, "QuantLib InterestRate.discountFactor (Continuous)",
              f"{PRICES}; {RATES}; {YEARS}",
              lambda rng, n: rows(rng, n, price, rate, years),
              lambda p, r, t: discount_factor(r, t) * p, ulps=4),
    # QuantLib converts through the compound factor over one year, log((1 + R/m)^m) against
    # m log(1 + R/m): the rounding of the factor is magnified by about 1 / R.
    Reference(rates.nominal_to_continuous, "QuantLib InterestRate.equivalentRate (to Continuous)",
              "rates 0.1 %-25 %; m in QuantLib's frequencies",
              lambda rng, n: rows(rng, n, lambda rng, n: rng.uniform(0.001, 0.25, n), frequency),
              lambda R, m: ql.InterestRate(R, DAY_COUNT, ql.Compounded, int(m))
              .equivalentRate(ql.Continuous, ql.Annual, 1.0).rate(), ulps=4096),
    Reference(rates.continuous_to_nominal, "QuantLib InterestRate.equivalentRate (to Compounded)",
              "rates 0.1 %-25 %; m in QuantLib's frequencies",
              lambda rng, n: rows(rng, n, lambda rng, n: rng.uniform(0.001, 0.25, n), frequency),
              lambda r, m: ql.InterestRate(r, DAY_COUNT, ql.Continuous, ql.Annual)
              .equivalentRate(ql.Compounded, int(m), 1.0).rate(), ulps=4096),
    # Forward prices: the spot grown at the rate, net of a dividend amount or of a yield.
    Reference(forwards.forward_price_no_div, "QuantLib InterestRate.compoundFactor (Continuous)",
              f"{PRICES}; {RATES}; {YEARS}",
              lambda rng, n: rows(rng, n, price, rate, years),
              lambda S, r, t: S * compound_factor(r, t), ulps=2),
    Reference(forwards.forward_price_with_div, "QuantLib InterestRate.compoundFactor (Continuous)",
              f"{PRICES}; dividends 0-50; {RATES}; {YEARS}",
              lambda rng, n: rows(rng, n, price, lambda rng, n: rng.uniform(0.0, 50.0, n), rate, years),
              lambda S, D, r, t: (S - D) * compound_factor(r, t), ulps=2),
    # QuantLib's forward of a Black-Scholes process: S q-discount / r-discount, from flat curves.
    Reference(forwards.forward_price_cont_yield, "QuantLib FlatForward discounts (S e^-qt / e^-rt)",
              f"prices 0.01-1000; rates and yields -5 %-25 %; 0-40 years",
              lambda rng, n: rows(rng, n, lambda rng, n: rng.uniform(0.01, 1000.0, n),
                                  lambda rng, n: rng.uniform(-0.05, 0.25, n),
                                  lambda rng, n: rng.uniform(-0.05, 0.25, n),
                                  lambda rng, n: rng.uniform(0.0, 40.0, n)),
              lambda S, r, q, t: S * flat_curve(q).discount(t) / flat_curve(r).discount(t), ulps=64),
    Reference(equity.profit_simple, "QuantLib InterestRate.compoundFactor (Continuous)",
              f"{PRICES} (S0 and ST); {RATES}; {YEARS}",
              lambda rng, n: rows(rng, n, price, price, rate, years),
              lambda S0, ST, r, t: ST - S0 * compound_factor(r, t), ulps=16),
    Reference(equity.profit_with_costs, "QuantLib InterestRate.compoundFactor (Continuous)",
              f"{PRICES} (S0, ST, C0); {RATES}; {YEARS}; dividends 0-50",
              lambda rng, n: rows(rng, n, price, price, rate, years,
                                  lambda rng, n: rng.uniform(0.0, 50.0, n), price),
              lambda S0, ST, r, t, D, C0: (ST + D) - C0 * compound_factor(r, t), ulps=16),
    # Payoffs at expiry: QuantLib's plain-vanilla payoff, max(ST - K, 0.0), which keeps the -0.0 of
    # ST - K at the money where the core pays +0.0: equal values.
    Reference(options.payoff_call, "QuantLib PlainVanillaPayoff (Call)", f"{PRICES} (ST and K)",
              lambda rng, n: rows(rng, n, price, price),
              lambda ST, K: payoff(ql.Option.Call, K)(ST), ulps=0),
    Reference(options.payoff_put, "QuantLib PlainVanillaPayoff (Put)", f"{PRICES} (ST and K)",
              lambda rng, n: rows(rng, n, price, price),
              lambda ST, K: payoff(ql.Option.Put, K)(ST), ulps=0),
    Reference(options.payoff_asian_call, "QuantLib PlainVanillaPayoff (Call) on the average",
              f"{PRICES} (average and K)",
              lambda rng, n: rows(rng, n, price, price),
              lambda A, K: payoff(ql.Option.Call, K)(A), ulps=0),
    Reference(options.payoff_binomial_call, "QuantLib PlainVanillaPayoff (Call) at Su and Sd",
              f"{PRICES} (Su, Sd and K)",
              lambda rng, n: rows(rng, n, price, price, price),
              lambda Su, Sd, K: (payoff(ql.Option.Call, K)(Su), payoff(ql.Option.Call, K)(Sd)), ulps=0),
    Reference(options.profit_call, "QuantLib PlainVanillaPayoff and compoundFactor",
              f"{PRICES} (ST, K, premium); {RATES}; {YEARS}",
              lambda rng, n: rows(rng, n, price, price, price, rate, years),
              lambda ST, K, c, r, t: payoff(ql.Option.Call, K)(ST) - c * compound_factor(r, t), ulps=16),
    # One-period discounting and the dividend sums: numpy-financial's present and future values.
    # pv divides by (1 + r)**1 through NumPy's power, which on AVX-512 is NumPy's own SIMD code and
    # (NumPy 1.26) does not return 1 + r exactly: a few ULPs.
    Reference(options.loan_binomial, "numpy-financial pv (one period)",
              "option values 0-100; Su 100-200, Sd 50-100; rates -5 %-25 %",
              lambda rng, n: rows(rng, n, lambda rng, n: rng.uniform(0.0, 100.0, n),
                                  lambda rng, n: rng.uniform(0.0, 100.0, n),
                                  lambda rng, n: rng.uniform(100.0, 200.0, n),
                                  lambda rng, n: rng.uniform(50.0, 100.0, n),
                                  lambda rng, n: rng.uniform(-0.05, 0.25, n)),
              lambda Cu, Cd, Su, Sd, r: pv(r, 1, 0.0, -(options.hedge_ratio_binomial(Cu, Cd, Su, Sd) * Sd - Cd)),
              ulps=4),
    Reference(options.price_binomial_one_period, "QuantLib InterestRate.compoundFactor (Annual)",
              f"{PRICES} (S0); deltas 0-1; loans 0-100; {RATES}; 0-40 years",
              lambda rng, n: rows(rng, n, price, lambda rng, n: rng.uniform(0.0, 1.0, n),
                                  lambda rng, n: rng.uniform(0.0, 100.0, n), rate,
                                  lambda rng, n: rng.uniform(0.0, 40.0, n)),
              lambda S0, delta, B, r, t: delta * S0 - B * compound_factor(r, t, 1), ulps=16),
    Reference(equity.ddm_single_period, "numpy-financial pv (one period)",
              "dividends 0-10; prices 0.01-1000; rates -5 %-25 %",
              lambda rng, n: rows(rng, n, lambda rng, n: rng.uniform(0.0, 10.0, n),
                                  lambda rng, n: rng.uniform(0.01, 1000.0, n),
                                  lambda rng, n: rng.uniform(-0.05, 0.25, n)),
              lambda D1, S1, r: pv(r, 1, 0.0, -(D1 + S1)), ulps=4),
    # npv sums pairwise and divides by (1 + r)^t, as the core does, but in another order.
    Reference(equity.ddm_infinite, "numpy-financial npv",
              "0-40 growing dividends of 0.1-10; rates 1 %-25 %",
              lambda rng, n: rows(rng, n, dividends, lambda rng, n: rng.uniform(0.01, 0.25, n)),
              lambda divs, r: npv(r, [0.0, *divs]), ulps=16),
    Reference(equity.ddm_multi_period, "numpy-financial npv + pv",
              "0-40 growing dividends of 0.1-10; prices 0.01-1000; rates 1 %-25 %",
              lambda rng, n: rows(rng, n, dividends, lambda rng, n: rng.uniform(0.01, 1000.0, n),
                                  lambda rng, n: rng.uniform(0.01, 0.25, n)),
              lambda divs, ST, r: npv(r, [0.0, *divs]) + pv(r, len(divs), 0.0, -ST),
              ulps=16),
    Reference(equity.return_simple, "pandas Series.pct_change", f"{PRICES} (now and previous, never 0)",
              lambda rng, n: rows(rng, n, price, lambda rng, n: rng.uniform(0.01, 1000.0, n)),
              pct_change),
]


def ulp_distance(actual, expected):
    """Distance in units in the last place; two NaNs are 0 apart and ±0 are 0 apart."""
    if math.isnan(actual) or math.isnan(expected):
        return 0 if math.isnan(actual) and math.isnan(expected) else math.inf

    def ordered(x):
        i = int(np.float64(x).view(np.int64))
        return i if i >= 0 else -(i & 0x7FFF_FFFF_FFFF_FFFF)

    return abs(ordered(actual) - ordered(expected))


def same_bits(actual, expected):
    return np.float64(actual).view(np.uint64) == np.float64(expected).view(np.uint64) or (
        math.isnan(actual) and math.isnan(expected))


WORST = {}


# The functions no reference library computes as such, and why; every other function of the
# catalogue must have a Reference above (parity has its own test below).
NO_REFERENCE = {
    "market_cap": "one product",
    "ownership_fraction": "one quotient",
    "index_price_weighted": "a running sum over a divisor, checked bit for bit in the area tests",
    "index_cap_weighted": "running sums, checked bit for bit in the area tests",
    "index_value_line_geo": "no library computes the Value Line indexes",
    "index_value_line_arith": "no library computes the Value Line indexes",
    "cost_of_equity": "one quotient",
    "ddm_gordon_growth": "one quotient",
    "hedge_ratio_binomial": "one quotient",
    "price_risk_neutral_one_period": "QuantLib's binomial trees price multi-step lattices only",
}


def test_every_function_has_a_reference_or_a_reason():
    referenced = {case.function.__name__ for case in REFERENCES} | {"check_put_call_parity"}
    missing = [f.name for f in _catalogue.FUNCTIONS if f.name not in referenced and f.name not in NO_REFERENCE]
    assert not missing, f"no reference for {missing}: add a Reference, or a reason to NO_REFERENCE"


@pytest.mark.parametrize("case", REFERENCES, ids=lambda case: case.id)
def test_agrees_with_reference(case, figures):
    rng = np.random.default_rng(sum(map(ord, case.id)))
    worst, failures = 0, []
    for arguments in case.draw(rng, ROWS):
        ours, theirs = case.function(*arguments), case.expected(*arguments)
        for a, b in zip(np.atleast_1d(ours), np.atleast_1d(theirs), strict=True):
            a, b = float(a), float(b)
            distance = ulp_distance(a, b)
            worst = max(worst, distance)
            fault = not same_bits(a, b) if case.ulps is None else distance > case.ulps
            if fault and len(failures) < 5:
                failures.append(f"  {case.function.__name__}{arguments!r} = {a!r}, {case.reference}: {b!r} "
                                f"({distance} ULPs)")
    WORST[case.id] = (case, worst)
    allowed = {None: "the same bits", 0: "the same values"}.get(case.ulps, f"at most {case.ulps} ULPs")
    figures.record("checked against references", case.id, f"worst {worst} ULPs over {ROWS} inputs ({allowed})")
    assert not failures, f"{case.function.__name__} differs from {case.reference} (allowed: {allowed}):\n" + \
        "\n".join(failures)


# --- Put-call parity: pairs priced by QuantLib's analytic European engines ----------------------

def priced_pair(S, K, r, vol, days, q=0.0, cash=()):
    """(call, put, tau, present value of the cash dividends) from QuantLib's analytic engines."""
    today = ql.Date(15, ql.December, 2026)
    ql.Settings.instance().evaluationDate = today
    expiry = today + days
    rate_curve = ql.YieldTermStructureHandle(ql.FlatForward(today, r, DAY_COUNT, ql.Continuous, ql.Annual))
    yield_curve = ql.YieldTermStructureHandle(ql.FlatForward(today, q, DAY_COUNT, ql.Continuous, ql.Annual))
    volatility = ql.BlackVolTermStructureHandle(ql.BlackConstantVol(today, ql.NullCalendar(), vol, DAY_COUNT))
    process = ql.BlackScholesMertonProcess(ql.QuoteHandle(ql.SimpleQuote(S)), yield_curve, rate_curve, volatility)
    if cash:
        dates = [today + int(day) for day, _ in cash]
        engine = ql.AnalyticDividendEuropeanEngine(process, ql.DividendVector(dates, [a for _, a in cash]))
        present_value = sum(amount * rate_curve.discount(date) for date, (_, amount) in zip(dates, cash))
    else:
        engine = ql.AnalyticEuropeanEngine(process)
        present_value = 0.0
    prices = []
    for kind in (ql.Option.Call, ql.Option.Put):
        option = ql.EuropeanOption(payoff(kind, K), ql.EuropeanExercise(expiry))
        option.setPricingEngine(engine)
        prices.append(option.NPV())
    return prices[0], prices[1], DAY_COUNT.yearFraction(today, expiry), present_value


PARITY = {
    "continuous yield q": 2000,
    "cash dividends D": 1000,
    "no dividends": 1000,
}


@pytest.mark.parametrize("branch", list(PARITY))
def test_parity_accepts_every_pair_quantlib_prices(branch, figures):
    rng = np.random.default_rng(sum(map(ord, branch)))
    rejected = []
    for _ in range(PARITY[branch]):
        S, K = rng.uniform(20.0, 400.0), rng.uniform(20.0, 400.0)
        r, vol, days = rng.uniform(-0.02, 0.15), rng.uniform(0.05, 0.8), int(rng.integers(1, 3 * 365))
        if branch == "continuous yield q":
            q = rng.uniform(-0.02, 0.12)
            C, P, tau, _ = priced_pair(S, K, r, vol, days, q=q)
            arguments = dict(q=q)
        elif branch == "cash dividends D":
            cash = [(rng.integers(0, days), rng.uniform(0.0, 0.02 * S)) for _ in range(rng.integers(1, 4))]
            C, P, tau, D = priced_pair(S, K, r, vol, days, cash=cash)
            arguments = dict(D=D)
        else:
            C, P, tau, _ = priced_pair(S, K, r, vol, days)
            arguments = {}
        if not options.check_put_call_parity(C, P, S, K, r, tau, **arguments):
            rejected.append(f"  check_put_call_parity{(C, P, S, K, r, tau)!r} with {arguments}")
    count = PARITY[branch]
    WORST[f"check_put_call_parity-{branch}"] = (branch, len(rejected))
    figures.record("checked against references", f"check_put_call_parity, {branch}",
                   f"accepted {count - len(rejected)} of {count} QuantLib pairs")
    assert not rejected, f"{len(rejected)} of {count} correct pairs refused:\n" + "\n".join(rejected[:5])


# --- The manual's table, written from this run --------------------------------------------------

def table():
    lines = [
        "| function | reference | inputs | worst distance |",
        "|---|---|---|---|",
    ]
    for case in REFERENCES:
        worst = WORST[case.id][1]
        if case.ulps is None:
            figure = "same bits"
        elif worst == 0:
            figure = "same values"
        else:
            figure = f"{worst} ULP{'s' if worst != 1 else ''} (allowed {case.ulps})"
        lines.append(f"| `{case.function.__name__}` | {case.reference} | {ROWS:,} inputs: {case.inputs} | {figure} |")
    for branch, count in PARITY.items():
        rejected = WORST[f"check_put_call_parity-{branch}"][1]
        lines.append(f"| `check_put_call_parity` | QuantLib analytic European engine, {branch} | {count:,} call/put "
                     f"pairs: S, K 20-400, r -2 %-15 %, volatility 5 %-80 %, 1 day-3 years | "
                     f"{count - rejected:,} of {count:,} accepted |")
    return "\n".join(lines) + "\n"


@pytest.fixture(scope="module", autouse=True)
def write_table(figures):
    """After a complete run, write the table into the folder PYKORISTAR_TABLES names: build/generated
    in make test, which then shows how it drifts from the manual's; docs/generated in make regenerate,
    the one command that rewrites the manual's, with the versions it ran."""
    yield
    complete = len(WORST) == len(REFERENCES) + len(PARITY)
    folder = os.environ.get("PYKORISTAR_TABLES")
    if not (complete and folder):
        return
    versions = (f"QuantLib {ql.__version__}, numpy-financial {npf.__version__}, pandas {pd.__version__}, "
                f"NumPy {np.__version__}")
    written = pathlib.Path(folder) / TABLE.name
    written.parent.mkdir(parents=True, exist_ok=True)
    written.write_text(f"<!-- Written by make regenerate (tests/test_reference.py) with {versions}; do not edit. -->"
                       "\n\n" + table())
    figures.record("references", "checked against", versions)
    if written.resolve() != TABLE.resolve():
        for line in drift(TABLE, written):
            figures.record("references", "drift from the manual's table", line)


def drift(committed, written):
    """The rows of `written` that differ from `committed`'s (the comments aside): a figure, not a
    failure; the bounds are the tests' asserts."""
    def rows(path):
        return [line for line in path.read_text().splitlines() if line and not line.startswith("<!--")] \
            if path.exists() else []

    old, new = rows(committed), rows(written)
    return [f"now {line}" for line in new if line not in old] or ["none"]
