"""Every function of the scalar module with its parameters and result kind, from the catalogue.

The catalogue (the one list the modules are registered from) names each function's area,
parameters and result; the tests reach the scalar functions through it. test_catalogue.py checks
that the scalar module registered exactly what the catalogue says.
"""

import pykoristar
from pykoristar_vectorized import _catalogue

SUBMODULES = list(_catalogue.AREAS)
KINDS = {"value": "float", "integer": "int", "series": "series"}
RESULTS = {"value": "float", "boolean": "bool", "pair": "tuple[float, float]"}


class ScalarFunction:
    def __init__(self, entry):
        self.entry = entry
        self.function = getattr(getattr(pykoristar, entry.area), entry.name)
        self.name = entry.name
        # (name, kind, has default), kind being "float", "int" or "series"
        self.parameters = [(p.name, KINDS[p.kind], p.default is not None) for p in entry.parameters]
        self.result = RESULTS[entry.result]

    def __repr__(self):
        return self.name

    def returns(self, value):
        if self.result == "bool":
            return type(value) is bool
        if self.result == "tuple[float, float]":
            return type(value) is tuple and len(value) == 2 and all(type(v) is float for v in value)
        return type(value) is float


FUNCTIONS = [ScalarFunction(entry) for entry in _catalogue.FUNCTIONS]

# A call that each guarded function refuses with ValueError (test_catalogue checks every guard has one).
REFUSED = {
    "ownership_fraction": (1.0, 0.0),
    "return_simple": (1.0, 0.0),
    "index_value_line_geo": (1.0, [1.0], []),
    "index_value_line_arith": (1.0, [1.0], []),
    "cost_of_equity": (2.0, 55.0, 0.0),
    "ddm_gordon_growth": (2.0, 0.1, 0.2),
}
