"""The package's rows, _catalogue.py: the model's rows built at import time, in the list's order."""

import math


def _literal(value):
    if isinstance(value, float) and math.isnan(value):
        return "_NAN"
    return repr(value)


def catalogue_module(library, areas, functions):
    def parameter(p):
        default = "" if p.default is None else f", {_literal(p.default)}"
        refusal = "" if p.refusal is None else f", refusal={p.refusal!r}"
        return f"Parameter({p.name!r}, {p.kind!r}{default}{refusal})"

    def row(f):
        guard = "None" if f.guard is None else \
            f"Guard({f.guard.condition!r}, {f.guard.refusal!r}, per_element={f.guard.per_element!r})"
        return (f"    Function({f.area!r}, {f.name!r}, {f.result!r},\n"
                f"             summary={f.summary!r},\n"
                f"             formula={f.formula!r},\n"
                f"             guard={guard},\n"
                f"             parameters=({''.join(parameter(p) + ', ' for p in f.parameters).rstrip()})),\n")

    return (
        '"""The list of the functions, as the package reads it: every front takes its functions from here."""\n\n'
        "# Written by python/generate_fronts.py from core/include/ks/catalogue.def and the core's messages.\n\n"
        "from pykoristar_vectorized._model import Function, Guard, Parameter\n\n"
        '_NAN = float("nan")  # a default meaning "not given"\n\n'
        f"LIBRARY = {library!r}  # what the library is: the scalar module's docstring\n\n"
        "# area: its description, in order\n"
        "AREAS = {\n" + "".join(f"    {a!r}: {d!r},\n" for a, d in areas.items()) + "}\n\n"
        "FUNCTIONS = (\n" + "".join(map(row, functions)) + ")\n\n"
        "BY_NAME = {function.name: function for function in FUNCTIONS}\n")


