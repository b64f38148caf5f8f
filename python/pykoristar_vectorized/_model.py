"""What a row of the list says: one function's area, name, parameters, result, guard and words.

The only Python model of a row. The build step reads core/include/ks/catalogue.def into these
classes (python/generate_fronts.py loads this file by its path, before the package exists) and
writes the package's _catalogue.py, which builds the same rows at import time; the fronts, the
scripts and the tests all read the rows from there, in this vocabulary:

- a parameter's kind: "value" (a double), "integer" (the core's 32-bit int) or "series"
  (a sequence of doubles);
- a result: "value" (a double), "boolean", or "pair" (the up and down states).

Standard library only: importing this file imports nothing of the package.
"""

import dataclasses
import functools
import importlib
import inspect

KINDS = ("value", "integer", "series")
RESULTS = ("value", "boolean", "pair")
INTEGER_BOUNDS = (-(2**31), 2**31 - 1)  # an integer parameter is the core's int: its least and greatest value


@dataclasses.dataclass(frozen=True)
class Parameter:
    name: str
    kind: str  # one of KINDS
    default: float | None = None  # None: no default
    refusal: str | None = None  # an integer's: the message for a value outside INTEGER_BOUNDS

    def __post_init__(self):
        if self.kind not in KINDS:
            raise ValueError(f"{self.name}: kind {self.kind!r} is not one of {KINDS}")
        if (self.kind == "integer") != (self.refusal is not None):
            raise ValueError(f"{self.name}: an integer parameter, and only one, has its refusal")

    @property
    def bounds(self):
        """(least, greatest) value an integer parameter takes; None for the others."""
        return INTEGER_BOUNDS if self.kind == "integer" else None

    def fits(self, value):
        """Whether an integer parameter takes `value` (a Python int) without refusing it."""
        return INTEGER_BOUNDS[0] <= value <= INTEGER_BOUNDS[1]

    @property
    def condition(self):
        """An integer parameter's bounds as a NumPy expression of the parameter, as a guard's."""
        return f"({self.name} >= -2**31) & ({self.name} < 2**31)"


@dataclasses.dataclass(frozen=True)
class Guard:
    condition: str  # a NumPy expression of the parameters that an accepted call meets
    refusal: str  # the core's message when it does not
    per_element: bool  # an element mask can keep refused elements away from the core


@dataclasses.dataclass(frozen=True, eq=False)
class Function:
    area: str
    name: str
    result: str  # one of RESULTS
    summary: str
    formula: str
    guard: Guard | None
    parameters: tuple[Parameter, ...]

    def __post_init__(self):
        if self.result not in RESULTS:
            raise ValueError(f"{self.name}: result {self.result!r} is not one of {RESULTS}")

    def __repr__(self):  # a test's id
        return self.name

    # Worked out once: the column and SQL fronts read them on every batch. Computing one twice
    # (two threads without the GIL) gives the same immutable value.
    @functools.cached_property
    def names(self):
        return tuple(parameter.name for parameter in self.parameters)

    @functools.cached_property
    def kinds(self):
        return tuple(parameter.kind for parameter in self.parameters)

    @functools.cached_property
    def generalised(self):
        """A series parameter: the ufunc is a generalised one, taking the element mask last."""
        return "series" in self.kinds

    @functools.cached_property
    def integers(self):
        """The integer parameters, each the core's int (refused outside its bounds)."""
        return tuple(parameter for parameter in self.parameters if parameter.kind == "integer")

    @functools.cached_property
    def paired_series(self):
        """The series parameters that must be of one length in a call (its guard says so): empty
        where each series has a length of its own."""
        if self.guard is None or self.guard.per_element:
            return ()
        return tuple(parameter for parameter in self.parameters if parameter.kind == "series")

    @functools.cached_property
    def mask_guards(self):
        """(condition, refusal) of each guard an element mask can keep away from the core: its own
        guard, then each integer parameter's bounds; each condition a NumPy expression of the
        parameters, true exactly where the call is accepted."""
        rules = [(parameter.condition, parameter.refusal) for parameter in self.integers]
        if self.guard is not None and self.guard.per_element:
            rules.insert(0, (self.guard.condition, self.guard.refusal))
        return tuple(rules)

    @functools.cached_property
    def core_dimensions(self):
        """The inputs of the generalised ufunc's signature, as the extension builds it: "(),(n),(k)"."""
        letters = iter("nklp")
        return ",".join(f"({next(letters)})" if p.kind == "series" else "()" for p in self.parameters)

    @functools.cached_property
    def refuses(self):
        """A call can be refused: a guard, or an integer outside its bounds."""
        return self.guard is not None or bool(self.integers)

    @functools.cached_property
    def partials(self):
        """The parameters the sensitivities differentiate by, in order: all but the integers. Empty
        where the result is a boolean or a pair, which has no sensitivities."""
        if self.result != "value":
            return ()
        return tuple(parameter for parameter in self.parameters if parameter.kind != "integer")

    @property
    def symbol(self):
        """The C entry point's name."""
        return f"ks_{self.area}_{self.name}"

    @functools.cached_property
    def sensitivity_fields(self):
        """The fields of its sensitivities as a struct (SQL, Polars, Arrow): ("value", "value"), then
        ("d_<parameter>", "value", or "series" for a list per row) for each partial in order."""
        return (("value", "value"),
                *((f"d_{p.name}", "series" if p.kind == "series" else "value") for p in self.partials))

    @functools.cached_property
    def arrays(self):
        """It has C entry points over arrays of elements (array_symbol, and with partials
        sensitivities_array_symbol): a number result and no series parameter."""
        return self.result == "value" and "series" not in self.kinds

    @property
    def array_symbol(self):
        """The C entry point over arrays of elements (where it has one: arrays)."""
        return f"{self.symbol}_array"

    @property
    def sensitivities_array_symbol(self):
        """The C entry point of the value and partials over arrays of elements."""
        return f"{self.sensitivities_symbol}_array"

    @property
    def sensitivities_symbol(self):
        """The C entry point of its value and partials (where it has partials)."""
        return f"{self.symbol}_sensitivities"

    @functools.cached_property
    def scalar(self):
        """The function of pykoristar."""
        return getattr(getattr(importlib.import_module("pykoristar"), self.area), self.name)

    @functools.cached_property
    def ufunc(self):
        """The NumPy ufunc of pykoristar_vectorized; a generalised one takes the element mask last."""
        return getattr(importlib.import_module("pykoristar_vectorized._ufuncs"), self.name)

    @functools.cached_property
    def signature(self):
        """The parameters as Python sees them: names and defaults, in order."""
        return inspect.Signature([
            inspect.Parameter(p.name, inspect.Parameter.POSITIONAL_OR_KEYWORD,
                              default=inspect.Parameter.empty if p.default is None else p.default)
            for p in self.parameters])

    def bind(self, arguments, keywords):
        """The arguments of a call in parameter order, defaults filled in (TypeError if they do not fit)."""
        if not keywords and len(arguments) == len(self.parameters):
            return tuple(arguments)
        try:
            bound = self.signature.bind(*arguments, **keywords)
        except TypeError as error:
            raise TypeError(f"{self.name}(): {error}") from None
        bound.apply_defaults()
        return tuple(bound.arguments.values())
