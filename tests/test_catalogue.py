"""The catalogue is the one list: the scalar module registers exactly it, the array functions are
real source made from it, and its refusals are the core's own messages."""

import inspect
import math
import re
import traceback

import numpy as np
import pytest

import pykoristar
import pykoristar_vectorized
from pykoristar_vectorized import _catalogue
from registry import REFUSED

# The suite's fast part: make check and every wheel's test run it.
pytestmark = pytest.mark.fast

ENTRIES = _catalogue.FUNCTIONS
ANNOTATIONS = {"typing.SupportsFloat": "value", "typing.SupportsInt": "integer",
               "collections.abc.Sequence[typing.SupportsFloat]": "series"}
RESULTS = {"float": "value", "bool": "boolean", "tuple[float, float]": "pair"}


def scalar(entry):
    return getattr(getattr(pykoristar, entry.area), entry.name)


def vectorized(entry):
    return getattr(getattr(pykoristar_vectorized, entry.area), entry.name)


def test_areas_and_their_order_are_the_modules():
    # The scalar module's order here, the array module's in test_vectorized.py (against this one)
    # and the manual's in test_manual.py (against the list).
    assert list(_catalogue.AREAS) == [name for name in vars(pykoristar) if not name.startswith("_")]
    for area, description in _catalogue.AREAS.items():
        assert getattr(pykoristar, area).__doc__ == description
        names = [entry.name for entry in ENTRIES if entry.area == area]
        assert [name for name in vars(getattr(pykoristar, area)) if not name.startswith("_")] == names


@pytest.mark.parametrize("entry", ENTRIES, ids=lambda entry: entry.name)
def test_scalar_function_is_registered_as_listed(entry):
    signature, _, summary = scalar(entry).__doc__.splitlines()[:3]
    name, parameters, result = re.match(r"^(\w+)\((.*)\) -> (.+)$", signature).groups()
    listed = [(name, annotation, default) for name, annotation, default in
              re.findall(r"(\w+): ([\w.\[\], ]+?)(?: = (\S+?))?(?:, (?=\w+:)|$)", parameters)]
    assert name == entry.name and summary == entry.summary and RESULTS[result] == entry.result
    assert [(p.name, p.kind, None if p.default is None else repr(p.default)) for p in entry.parameters] == \
        [(name, ANNOTATIONS[annotation], default or None) for name, annotation, default in listed]


@pytest.mark.parametrize("entry", ENTRIES, ids=lambda entry: entry.name)
def test_array_function_is_real_source_with_the_listed_signature(entry):
    function = vectorized(entry)
    module = inspect.getmodule(function)
    assert function.__code__.co_filename == module.__file__
    assert inspect.getsource(function).startswith(f"def {entry.name}(")
    parameters = list(inspect.signature(function).parameters.values())
    assert [(p.name, repr(None if p.default is p.empty else p.default)) for p in parameters[:-3]] == \
        [(p.name, repr(p.default)) for p in entry.parameters]  # repr: a NaN default equals itself
    assert function.ufunc is entry.ufunc
    assert entry.formula in function.__doc__


def test_a_refusal_s_traceback_shows_the_function_s_file():
    from pykoristar_vectorized import equity
    with pytest.raises(ValueError) as raised:
        equity.ddm_gordon_growth(np.array([2.0]), 0.05, [0.06], where=[True])
    frames = traceback.extract_tb(raised.value.__traceback__)
    assert any(frame.filename == equity.__file__ and frame.name == "ddm_gordon_growth" for frame in frames)
    assert all(frame.filename != "<string>" for frame in frames)


@pytest.mark.parametrize("entry", [entry for entry in ENTRIES if entry.guard], ids=lambda entry: entry.name)
def test_each_listed_refusal_is_the_core_s_message(entry):
    for function in (scalar(entry), vectorized(entry)):
        with pytest.raises(ValueError) as raised:
            function(*REFUSED[entry.name])
        assert str(raised.value) == entry.guard.refusal
    assert (entry.guard.refusal in " ".join(vectorized(entry).__doc__.split())) == entry.guard.per_element


def test_every_guarded_function_has_a_refused_call_here():
    assert {entry.name for entry in ENTRIES if entry.guard} == set(REFUSED)


def test_the_parity_formula_shown_is_the_one_computed():
    from pykoristar_vectorized import options
    assert "S * exp(-(q * tau))" in options.check_put_call_parity.__doc__
    # The textbook relation with a yield: P + S e^(-q tau) = C + K e^(-r tau).
    S, K, r, q, tau, C = 100.0, 95.0, 0.05, 0.02, 0.5, 10.0
    P = C + K * math.exp(-(r * tau)) - S * math.exp(-(q * tau))
    assert pykoristar.options.check_put_call_parity(C, P, S, K, r, tau, q=q, tol=1e-9)
    assert bool(options.check_put_call_parity(C, P, S, K, r, tau, q=q, tol=1e-9))
