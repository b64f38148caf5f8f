"""Every function of the module with its parameters and result kind, read from its own docstring."""

import re

import pykoristar

SUBMODULES = ["equity", "options", "forwards", "rates"]
SIGNATURE = re.compile(r"^(\w+)\((.*)\) -> (.+)$")
PARAMETER = re.compile(r"(\w+): ([\w.\[\]]+)(?: = (\S+))?")


class Function:
    def __init__(self, function):
        name, parameters, result = SIGNATURE.match(function.__doc__.splitlines()[0]).groups()
        self.function = function
        self.name = name
        # (name, kind, has default), kind being "float", "int" or "series"
        self.parameters = [
            (parameter, {"typing.SupportsFloat": "float", "typing.SupportsInt": "int"}.get(annotation, "series"),
             default is not None)
            for parameter, annotation, default in PARAMETER.findall(parameters)
        ]
        self.result = result

    def __repr__(self):
        return self.name

    def returns(self, value):
        if self.result == "bool":
            return type(value) is bool
        if self.result == "tuple[float, float]":
            return type(value) is tuple and len(value) == 2 and all(type(v) is float for v in value)
        return type(value) is float


FUNCTIONS = [
    Function(getattr(submodule, name))
    for submodule in (getattr(pykoristar, short) for short in SUBMODULES)
    for name in vars(submodule)
    if not name.startswith("_")
]
