"""The scalar module's stubs, the stub-only package python/pykoristar-stubs/."""

import math

# In the layout of pybind11-stubgen, from the list: the docstrings' signatures are the module's, except that an
# integer parameter is typing.SupportsIndex, which is what the module accepts (an int or an object
# with __index__, never a float), where the docstring says SupportsInt.

SCALAR_KINDS = {"value": "typing.SupportsFloat", "integer": "typing.SupportsIndex",
                "series": "collections.abc.Sequence[typing.SupportsFloat]"}
SCALAR_RESULTS = {"value": "float", "boolean": "bool", "pair": "tuple[float, float]"}


def scalar_stub(area, description, functions):
    chosen = sorted((f for f in functions if f.area == area), key=lambda f: f.name)
    imports = (["import collections.abc"] if any(p.kind == "series" for f in chosen for p in f.parameters) else []) \
        + ["import typing"]
    lines = ['"""', description, '"""', "from __future__ import annotations", *imports,
             f"__all__: list[str] = {[f.name for f in chosen]!r}"]
    for function in chosen:
        parameters = ", ".join(
            f"{p.name}: {SCALAR_KINDS[p.kind]}" + ("" if p.default is None else
                                                   f" = {'...' if math.isnan(p.default) else repr(p.default)}")
            for p in function.parameters)
        lines += [f"def {function.name}({parameters}) -> {SCALAR_RESULTS[function.result]}:",
                  '    """', f"    {function.summary}", '    """']
    return "\n".join(lines) + "\n"


def scalar_package_stub(library, areas):
    return "\n".join(['"""', library, '"""', "from __future__ import annotations",
                      *(f"from . import {area}" for area in areas),
                      f"__all__: list[str] = {sorted(areas)!r}"]) + "\n"


