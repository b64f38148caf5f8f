"""The catalogue of the functions, as the extension exports it: one place for every front.

Each row says what a function is called, takes and gives: its area, name, parameters (name,
kind and default), result, one-line summary, formula, and the guard the core enforces with
its refusal message. The array functions, the table columns and the SQL engines all read
their functions from here; none of them lists a function of its own.
"""

import dataclasses
import functools
import inspect

from pykoristar_vectorized import _ufuncs


@dataclasses.dataclass(frozen=True)
class Parameter:
    name: str
    kind: str  # "value" (a double), "integer" (the core's int) or "series"
    default: float | None  # None: no default


@dataclasses.dataclass(frozen=True)
class Guard:
    condition: str  # a NumPy expression of the parameters that an accepted call meets
    refusal: str  # the core's message when it does not
    per_element: bool  # an element mask can keep refused elements away from the core


@dataclasses.dataclass(frozen=True, eq=False)
class Function:
    area: str
    name: str
    result: str  # "value" (a double), "pair" (the up and down states) or "boolean"
    summary: str
    formula: str
    guard: Guard | None
    parameters: tuple[Parameter, ...]
    ufunc: object  # the NumPy ufunc; a generalised one takes the element mask as its last input

    # Worked out once: the column and SQL fronts read them on every batch.
    @functools.cached_property
    def generalised(self):
        return any(parameter.kind == "series" for parameter in self.parameters)

    @functools.cached_property
    def names(self):
        return tuple(parameter.name for parameter in self.parameters)

    @functools.cached_property
    def kinds(self):
        return tuple(parameter.kind for parameter in self.parameters)

    def integer_refusal(self, parameter):
        """The message for an integer parameter outside the core's 32-bit int."""
        return parameter + _ufuncs.int32_out_of_range

    def signature(self):
        """The parameters as Python sees them: names and defaults, in order."""
        return self._signature

    @functools.cached_property
    def _signature(self):  # a Spark batch with named arguments binds against it
        return inspect.Signature([
            inspect.Parameter(p.name, inspect.Parameter.POSITIONAL_OR_KEYWORD,
                              default=inspect.Parameter.empty if p.default is None else p.default)
            for p in self.parameters])

    def bind(self, arguments, keywords):
        """The arguments of a call in parameter order, defaults filled in (TypeError if they do not fit)."""
        if not keywords and len(arguments) == len(self.parameters):
            return tuple(arguments)
        try:
            bound = self.signature().bind(*arguments, **keywords)
        except TypeError as error:
            raise TypeError(f"{self.name}(): {error}") from None
        bound.apply_defaults()
        return tuple(bound.arguments.values())


def _function(area, name, result, summary, formula, guard, parameters, ufunc):
    return Function(area, name, result, summary, formula, None if guard is None else Guard(*guard),
                    tuple(Parameter(*parameter) for parameter in parameters), ufunc)


AREAS = dict(_ufuncs.areas)  # area: its description, in order
FUNCTIONS = tuple(_function(*row) for row in _ufuncs.catalogue)
BY_NAME = {function.name: function for function in FUNCTIONS}
