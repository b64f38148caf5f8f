"""Every function of the list, as the tests reach them: the package's rows, one vocabulary.

Each row (pykoristar_vectorized._model.Function) names the function's area, parameters (their
kinds "value", "integer", "series") and result ("value", "boolean", "pair"); `row.scalar` is the
function of pykoristar. test_catalogue.py checks that the scalar module registered exactly what
the list says.
"""

import collections

import numpy as np

from corpus import random_arguments
from pykoristar_vectorized import _catalogue, _model

SUBMODULES = list(_catalogue.AREAS)
FUNCTIONS = list(_catalogue.FUNCTIONS)


def returns(function, value):
    """Whether `value` is of the type the function's result is."""
    if function.result == "boolean":
        return type(value) is bool
    if function.result == "pair":
        return type(value) is tuple and len(value) == 2 and all(type(v) is float for v in value)
    return type(value) is float


# ---------------------------------------------------------------------------
# Refused calls, made from each row: its guard's condition picks them out of generated arguments.

_LEAST, _GREATEST = _model.INTEGER_BOUNDS
INTEGER_OUT_OF_RANGE = (_GREATEST + 1, _LEAST - 1, 2**40)  # outside an integer's bounds: just above, just below, far
# Beside an ordinary refused value, the ones a guard may get wrong: a zero of either sign, an infinity.
EDGES = (lambda a: (a == 0) & np.signbit(a), lambda a: (a == 0) & ~np.signbit(a), np.isinf)

# A call a function refuses: its arguments, the core's message, and whether an element mask can
# keep it away from the core (a lengths guard refuses the whole call).
Refused = collections.namedtuple("Refused", "arguments message per_element")


def generated(function, rows=600):
    """Generated arguments for `function` (series of length 2): arrays, one element per call."""
    return random_arguments(function, rows, np.random.default_rng(sum(map(ord, function.name))), series_length=2)


def accepted(function, arguments):
    """Where the guard's NumPy condition holds, for arrays of arguments in parameter order."""
    if function.guard is None:
        return np.ones(len(arguments[0]), dtype=bool)
    return np.broadcast_to(eval(function.guard.condition, {"np": np}, dict(zip(function.names, arguments))),
                           (len(arguments[0]),))


def call_at(arguments, i):
    """Call i of arrays of arguments, as Python values (a series as a list)."""
    return tuple(a[i].tolist() if a.ndim > 1 else a[i].item() for a in arguments)


def _first(mask, arguments):
    """The first call where `mask` holds, preferring one of ordinary numbers (zero, or of a
    magnitude between 1e-6 and 1e6), then one of finite numbers."""
    def everywhere(condition):
        return np.all([condition(a).reshape(len(a), -1).all(axis=1) for a in arguments], axis=0)

    ordinary = everywhere(lambda a: (a == 0) | ((np.abs(a) >= 1e-6) & (np.abs(a) <= 1e6)))
    for preferred in (ordinary, everywhere(np.isfinite), True):
        found = np.flatnonzero(mask & preferred)
        if found.size:
            return int(found[0])
    raise LookupError("no generated call fits")


def accepted_call(function):
    """A call the function answers: all its numbers finite, its guard met."""
    arguments = generated(function)
    return call_at(arguments, _first(accepted(function, arguments), arguments))


def refused_calls(function, edges=False):
    """The calls the function refuses, made from its row, each otherwise an accepted call: the
    first generated call its element guard refuses (with `edges`, also the first with each of
    EDGES among its numbers), series of different lengths for a lengths guard, and per integer
    parameter a value out of range (with `edges`, each of INTEGER_OUT_OF_RANGE)."""
    calls = []
    guard = function.guard
    if guard is not None and guard.per_element:
        arguments = generated(function)
        refused = ~accepted(function, arguments)
        picked = [_first(refused, arguments)]
        for edge in EDGES if edges else ():
            having = np.any([edge(a).reshape(len(a), -1).any(axis=1) for a in arguments], axis=0)
            if (refused & having).any() and (i := _first(refused & having, arguments)) not in picked:
                picked.append(i)
        calls += [Refused(call_at(arguments, i), guard.refusal, True) for i in picked]
    elif guard is not None:  # the series must pair up: give them different lengths
        lengths = iter(range(1, len(function.parameters) + 1))
        calls.append(Refused(tuple([1.0] * next(lengths) if kind == "series" else 12 if kind == "integer" else 1.0
                                   for kind in function.kinds), guard.refusal, False))
    accepted_one = accepted_call(function) if function.integers else None
    for parameter in function.integers:
        for value in INTEGER_OUT_OF_RANGE if edges else INTEGER_OUT_OF_RANGE[:1]:
            call = list(accepted_one)
            call[function.parameters.index(parameter)] = value
            calls.append(Refused(tuple(call), parameter.refusal, True))
    return calls


# A call that each guarded function refuses with ValueError: its guard's.
REFUSED = {function.name: refused_calls(function)[0].arguments for function in FUNCTIONS if function.guard}
