"""The conformance table: hostile cases that every front must pass, the scalar module as the oracle.

A case is one function and one batch of rows, each row the arguments of one call: a float, an
int, a list of floats for a series, a decimal.Decimal for a DECIMAL value, None for a NULL. Its
answer is the scalar module's, row by row (a float compared bit for bit, a bool, the pair, None
for a row with a NULL, which is never computed), or a refusal: the core's message, with which
the whole batch must fail, wherever the refused row stands in it.

A case may need what not every front can carry (NULLs, series of different lengths in one batch,
integer columns of a given type, integers beyond 32 bits, DECIMAL columns); a front says what it
carries, and a case it cannot carry is skipped with the reason, never passed quietly.
"""

import dataclasses
import decimal

import numpy as np

from registry import FUNCTIONS, REFUSED
from vectorized_registry import random_arguments

INTEGER_TYPES = ("int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64")
DEEP_BATCH, DEEP_ROW = 5000, 3777  # a refused row deep inside a batch that spans several engine batches


@dataclasses.dataclass(frozen=True)
class Case:
    attack: str  # what the case attacks
    function: object  # a registry.ScalarFunction
    rows: tuple
    needs: frozenset = frozenset()  # "null", "ragged", "integer type", "wide integer", "float integer", "decimal"
    integer_type: str = "int64"  # the type of an integer parameter's column
    decimal_type: tuple | None = None  # (precision, scale) of DECIMAL values
    wrong_type: bool = False  # the batch must be refused for a type, naming the function, never computed
    sensitivities: bool = False  # the batch's value and partials, through the fronts' sensitivities

    @property
    def id(self):
        return f"{self.function.name}-{self.attack}"

    @property
    def kinds(self):
        return list(self.function.kinds)

    def answer(self):
        """("rows", [per row]) or ("refused", the core's message), from the scalar module; ("wrong
        type", None) for a batch every front refuses for its type."""
        if self.wrong_type:
            return "wrong type", None
        answers = []
        for row in self.rows:
            if any(value is None for value in row):
                answers.append(None)
                continue
            try:
                arguments = [float(v) if isinstance(v, decimal.Decimal) else v for v in row]
                answers.append(sensitivities_row(self.function, arguments) if self.sensitivities
                               else self.function.scalar(*arguments))
            except ValueError as refusal:
                return "refused", str(refusal)
            except TypeError:  # the scalar module refuses an integer beyond its bounds while converting it
                wide = [p for p, value in zip(self.function.parameters, row) if p.kind == "integer" and not p.fits(value)]
                if wide:
                    return "refused", wide[0].refusal
                raise
        return "rows", answers


    def coerced_answer(self):
        """The answer of a front that gives NULL for a refused row (errors="coerce", the SQL try_
        forms): ("rows", [per row]), a refused row None and every other row the scalar module's;
        ("wrong type", None) as answer() has it (a type is refused still)."""
        if self.wrong_type:
            return "wrong type", None
        answers = []
        for row in self.rows:
            single = dataclasses.replace(self, rows=(row,))
            kind, answer = single.answer()
            answers.append(None if kind == "refused" else answer[0])
        return "rows", answers


def sensitivities_row(function, row):
    """The answer of a row's sensitivities: (value, then each partial in parameter order, a series'
    as a tuple), from sensitivities() of the scalar function on the row alone."""
    from pykoristar_vectorized import sensitivities

    result = sensitivities(function.scalar, *row)
    return (result.value.item(), *(p.item() if p.ndim == 0 else tuple(p.tolist()) for p in result.partials.values()))


def _rows(arguments):
    return tuple(tuple(a[i].tolist() if a.ndim > 1 else a[i].item() for a in arguments)
                 for i in range(len(arguments[0])))


def _accepted(function, rows):
    kept = []
    for row in rows:
        try:
            function.scalar(*row)
        except ValueError:
            continue
        kept.append(row)
    return tuple(kept)


def _with_nulls(function, rng, rows=300, share=0.15):
    """Generated rows the function accepts, each value NULL with probability `share`: every
    engine's bits on its own batches, and a NULL never computed."""
    accepted = _accepted(function, _rows(random_arguments(function, 2 * rows, rng, 3)))[:rows]
    return tuple(tuple(None if rng.random() < share else value for value in row) for row in accepted)


def ordinary(function):
    """One accepted row of plain values: 0.03 for each number, else the first of the rows that
    raise one number to 0.05 that the function accepts (a Gordon value needs g < r)."""
    plain = {"value": 0.03, "integer": 12, "series": [1.0, 2.0, 3.0]}
    row = tuple(plain[kind] for kind in function.kinds)
    candidates = [row] + [row[:i] + (0.05,) + row[i + 1:] for i, kind in enumerate(function.kinds) if kind == "value"]
    return next(candidate for candidate in candidates if _accepted(function, (candidate,)))


def cases_of(function):
    kinds = list(function.kinds)
    seed = sum(map(ord, function.name))
    rng = np.random.default_rng(seed)
    series = "series" in kinds
    # More elements than a loop that keeps the interpreter lock computes, series of seven.
    yield Case("special values", function, _accepted(function, _rows(random_arguments(function, 600, rng, 7))))
    if series:
        yield Case("empty series", function, _accepted(function, _rows(random_arguments(function, 20, rng, 0))))
        yield Case("series of one", function, _accepted(function, _rows(random_arguments(function, 20, rng, 1))))
        ragged = tuple(row for length in range(6) for row in _rows(random_arguments(function, 4, rng, length)))
        paired = [function.parameters.index(p) for p in function.paired_series]
        if paired:  # series that pair up: one length per row
            ragged = tuple(row for row in ragged if len({len(row[i]) for i in paired}) == 1)
        yield Case("ragged series", function, _accepted(function, ragged), frozenset({"ragged"}))
    yield Case("random rows with nulls", function, _with_nulls(function, rng), frozenset({"null"}))
    ordinary_row = ordinary(function)
    nulls = [ordinary_row] + [ordinary_row[:i] + (None,) + ordinary_row[i + 1:] for i in range(len(ordinary_row))]
    if function.name in REFUSED:  # a NULL beside a value the core would refuse: the row is NULL, never computed
        refused = REFUSED[function.name]
        nulls += [refused[:i] + (None,) + refused[i + 1:] for i in range(len(refused))]
    yield Case("a NULL in each position", function, tuple(nulls), frozenset({"null"}))
    if function.name in REFUSED:
        refused = tuple(REFUSED[function.name])
        yield Case("a refused row alone", function, (refused,))
        yield Case("a refused row deep in a batch", function,
                   tuple(refused if i == DEEP_ROW else ordinary_row for i in range(DEEP_BATCH)),
                   frozenset({"ragged"}) if series else frozenset())
    for parameter in function.integers:
        position, name = function.parameters.index(parameter), parameter.name

        def with_value(value):
            return ordinary_row[:position] + (value,) + ordinary_row[position + 1:]

        for integer_type in INTEGER_TYPES:
            yield Case(f"{name} as {integer_type}", function, tuple(map(with_value, (1, 12, 100, 127))),
                       frozenset({"integer type"}), integer_type=integer_type)
            yield Case(f"{name} as {integer_type} with a NULL", function, tuple(map(with_value, (1, None, 12))),
                       frozenset({"integer type", "null"}), integer_type=integer_type)
        # a float, whole or not: refused for its type by every front, never truncated to an int
        yield Case(f"{name} as float64", function, (with_value(12.0), with_value(12.5)), frozenset({"float integer"}),
                   integer_type="float64", wrong_type=True)
        least, greatest = parameter.bounds
        for value in (greatest + 1, least - 1, 2**62):
            yield Case(f"{name} = {value}", function, (ordinary_row, with_value(value)), frozenset({"wide integer"}))
    if function is DECIMAL_FUNCTION:  # DECIMAL columns wider than a double's 15 digits
        for precision, scale in ((18, 6), (38, 20)):
            digits = np.random.default_rng(precision).integers(10**14, 10**15, 200)
            rows = tuple((decimal.Decimal(f"{d}{d % 1000:03d}").scaleb(-scale), 1.0) for d in digits.tolist())
            yield Case(f"DECIMAL({precision}, {scale})", function, rows, frozenset({"decimal"}),
                       decimal_type=(precision, scale))


SENSITIVITY_ATTACKS = ("special values", "empty series", "ragged series", "random rows with nulls",
                       "a NULL in each position", "a refused row deep in a batch", "m as int32", "m = ")


# Rows at the edges, where the chain rule once gave a partial 0, infinite, NaN or of the other sign
# whose exact value is a normal double: a price of 0 in one relative, a value that overflows, a
# product of relatives, a ratio or an exponential's inner partial that underflows, a hedge ratio
# over (Su - Sd)^2, a loan that cancels.
SENSITIVITY_EDGES = {
    "index_value_line_geo": ((100.0, [0.0], [1.0]), (1e300, [1e10, 1e10], [1.0, 1.0]),
                             (5.883849624921741e-179, [1.9913842393048928e+103, 1.1140569916590602e-206],
                              [1.9053494208288114e+90, 1.281282623613829e+188])),
    "index_value_line_arith": ((7.965702781654821e+133, [4.974201901535402e-240, -1.3253812074582313e+169,
                                2.8413879817381154e-230], [-1.999881926754534e-121, -1.8041362869147832e+55,
                                2.3203011594637403e-190]),
                               (-1.678794949434989e+205, [1.6409353064804098e-220], [3.785893292491395e-147])),
    "index_cap_weighted": ((-5.019119745602749e-243, [-7.410865728935152e-223], [-7.105240351370016e-157],
                            -9.691360221167388e-97),
                           (1.0051491715205421e+232, [1.6109996163345613e-143], [1.2433842776818352e+197],
                            -8.431769200538497e-126)),
    "loan_binomial": ((-3.766264095664868e+145, 7.109228523431175e+97, 2.2504553418957585e+188,
                       5.660717632781657e+236, -0.10752067452732172), (1.0, 0.0, 1e-12, 1.0, 0.05),
                      (-1.6185839940388179e+44, 1.073844033484579e+152, 3.2921644056411703e+77,
                       -9.969992826945239e+204, -4.2981539534277636e+64)),
    "price_binomial_one_period": ((-11.222499457046649, -1.2281961393806468e-160, -1.4929989065902676e+239,
                                   2.0550247866443846e+173, 4.81682671582127e-194),
                                  # 1 + r rounds to 1: the growth for the partials is the rate's own
                                  (1.889663220892282e+219, 9.137496025012918e-214, 40.168809015516544,
                                   1.0364281910580155e-106, -3.146736303560496e+108)),
    "price_risk_neutral_one_period": ((4.3305017769709745e+69, -7.573381020317566e+198, 3.124465927688606e+242,
                                       -1.8874474219338987e-121, -2.5360206789981623e+130, -7.246454287946238e-26,
                                       -1.805110652680454e-33),
                                      (6.493501882242237e-158, 7.081566408201006e+205, 9.632553996227596e-192,
                                       -8.334272109446149e-144, -2.8125253221032155e+36, 1.5064551956012754e+89,
                                       2.6337183469576425e-201)),
    "compound_discrete": ((-1.3848567191281052e+54, 3.042044505434193e+178, 9155120, -7.689607777257204e-161),
                          (-1.2644683967990389e+211, 13.847659317369255, -13584, -75.86225385914625)),
    # The growth e^(r tau) or (1 + r)^t underflows or overflows, the partials by the rate do not.
    "profit_simple": ((4.935382356273005e+204, 1.5524517782600222e-75, 31.425721061280658, -27.154038643857522),),
    "profit_with_costs": ((1.6001820721558716e-120, -1.0371439793510969e-230, 66.37649191153169, -17.818449276942935,
                           5.7352041791812565e+249, -6.091287597080617e+208),),
    "ddm_multi_period": (([-3.3902526552957304e-06, 3.1791093222686934e-43], -5.651592873699936e+237,
                          5.468120292392594e+162),),
    "ddm_infinite": (([-5.479991055202667e-143, 2.3877184309262812e-87, 1.0810213294346316e+172,
                      2.1580482967213223e-93], 3.090536185656895e+111),),
    "profit_call": ((60.48485653649714, -4.096317752931706e-191, -1.1779948569893692e+54, 27.19726666269835,
                     -28.634442778705328),),
    "forward_price_no_div": ((9.085047168610789e+202, -12.4457523032961, 76.02686026694411),),
    "forward_price_with_div": ((3.83300106010672e+115, 1.5475833160142038e-231, -63.417783959579815,
                                14.700815843215281),),
    "forward_price_cont_yield": ((7.069131247825109e+215, 13.012960878560943, 1.6143410831866967e-193,
                                  -92.62797133720417),),
    "compound_continuous": ((1.0853057262688335e+238, 20.704357189566654, -38.98651383426007),),
    "roll_forward_cont": ((1.1090478545044425e+131, 16.620775820285356, -56.655012504656874),),
    "roll_back_cont": ((1.315035370488421e+227, 19.27658360497432, 54.43325222236863),),
    "continuous_to_nominal": ((4.1936490202670283e+220, -6.282733304453384e-228),
                              (-6.400465827560084e+196, 6.390900132773698e-115)),
}


def sensitivity_cases_of(function):
    """The value and partials through every front: the special values, NULLs, a refused row deep
    in a batch, series of several lengths, an integer column of 32 bits and integers beyond them,
    and the rows at the edges."""
    for case in cases_of(function):
        if case.attack.startswith(SENSITIVITY_ATTACKS):
            yield dataclasses.replace(case, attack=f"sensitivities of {case.attack}", sensitivities=True)
    if "series" in function.kinds:
        yield from _ragged_sensitivity_cases(function)
    if function.name in SENSITIVITY_EDGES:
        rows = SENSITIVITY_EDGES[function.name]
        ragged = len({len(v) for row in rows for v in row if isinstance(v, list)}) > 1
        yield Case("sensitivities at the edges", function, rows, frozenset({"ragged"}) if ragged else frozenset(),
                   sensitivities=True)


def _ragged_sensitivity_cases(function):
    """Series of lengths 0 to 5 in shuffled order with NULLs between them, the partials of each
    group of lengths going back to rows scattered through the batch; with a refused row in the
    middle too, for a function that refuses one."""
    rng = np.random.default_rng(sum(map(ord, function.name)) + 1)
    (ragged,) = (case for case in cases_of(function) if case.attack == "ragged series")
    rows = [ragged.rows[i] for i in rng.permutation(len(ragged.rows))]
    rows = [tuple(None if rng.random() < 0.15 else value for value in row) for row in rows]
    yield Case("sensitivities of ragged series with nulls", function, tuple(rows), frozenset({"ragged", "null"}),
               sensitivities=True)
    if function.name in REFUSED:
        middle = len(rows) // 2
        yield Case("sensitivities of ragged series with nulls and a refused row", function,
                   (*rows[:middle], tuple(REFUSED[function.name]), *rows[middle:]), frozenset({"ragged", "null"}),
                   sensitivities=True)


# The function the DECIMAL columns attack: the list's first of numbers only.
DECIMAL_FUNCTION = next(f for f in FUNCTIONS if set(f.kinds) == {"value"} and f.result == "value")
CASES = [case for function in FUNCTIONS for case in cases_of(function)] + \
    [case for function in FUNCTIONS if function.partials for case in sensitivity_cases_of(function)]
