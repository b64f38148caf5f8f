"""Reading the list: macro calls whose arguments are names, numbers, string literals (adjacent
ones joined, as in C++) and nested macro calls, into the model's rows."""

import importlib.util
import math
import pathlib
import re
import sys

TOKEN = re.compile(r'\s*(?:(?P<string>"(?:[^"\\]|\\.)*")|(?P<number>[0-9][0-9.eE+-]*)|(?P<name>\w+)|(?P<punct>[(),]))')
COMMENT = re.compile(r"//[^\n]*")
REFUSAL = re.compile(r'inline constexpr char (\w+)\[\] = ((?:"(?:[^"\\]|\\.)*"\s*)+);')


def _load_model():
    """The package's model of a row, loaded by its path: the package itself is not built yet."""
    path = pathlib.Path(__file__).resolve().parents[1] / "pykoristar_vectorized" / "_model.py"
    # A name of its own: an installed package's _model, if one is imported, stays as it is.
    spec = importlib.util.spec_from_file_location("_generate_model", path)
    model = importlib.util.module_from_spec(spec)
    sys.modules[spec.name] = model  # dataclasses looks its module up while it builds the classes
    spec.loader.exec_module(model)
    return model


model = _load_model()
Function, Guard, Parameter = model.Function, model.Guard, model.Parameter


def _tokens(text):
    text = "\n".join(line for line in COMMENT.sub("", text).splitlines() if not line.lstrip().startswith("#"))
    position, tokens = 0, []
    while text[position:].strip():
        match = TOKEN.match(text, position)
        if match is None:
            raise SyntaxError(f"catalogue: cannot read {text[position:position + 40]!r}")
        kind = match.lastgroup
        tokens.append((kind, match.group(kind)))
        position = match.end()
    return tokens


def _string(literal):
    return literal[1:-1].encode().decode("unicode_escape")


def _expressions(tokens, position, closing):
    """The comma-separated arguments from `position` up to the closing parenthesis."""
    arguments = []
    while tokens[position] != ("punct", ")"):
        value, position = _expression(tokens, position)
        arguments.append(value)
        if tokens[position] == ("punct", ","):
            position += 1
    return arguments, position + 1


def _expression(tokens, position):
    kind, text = tokens[position]
    if kind == "string":
        parts = []
        while position < len(tokens) and tokens[position][0] == "string":
            parts.append(_string(tokens[position][1]))
            position += 1
        return "".join(parts), position
    if kind == "number":
        return float(text), position + 1
    if kind == "name" and tokens[position + 1:position + 2] == [("punct", "(")]:
        arguments, position = _expressions(tokens, position + 2, ")")
        return (text, *arguments), position
    if kind == "name":
        return text, position + 1
    raise SyntaxError(f"catalogue: unexpected {text!r}")


def read_refusals(text):
    return {name: "".join(_string(part) for part in re.findall(r'"(?:[^"\\]|\\.)*"', literal))
            for name, literal in REFUSAL.findall(text)}


def read_catalogue(text, refusals):
    """The library's description, the areas (name: description) and the functions of the list,
    in order."""
    tokens, position = _tokens(text), 0
    library, areas, functions = None, {}, []
    while position < len(tokens):
        call, position = _expression(tokens, position)
        if call[0] == "KS_LIBRARY":
            library = call[1]
        elif call[0] == "KS_AREA":
            areas[call[1]] = call[2]
        elif call[0] == "KS_FUNCTION":
            area, name, result, summary, formula, guard, *parameters = call[1:]
            functions.append(Function(area, name, result, summary, formula, _guard(guard, refusals),
                                      tuple(_parameter(parameter, refusals) for parameter in parameters)))
        else:
            raise SyntaxError(f"catalogue: unknown row {call[0]}")
    if library is None:
        raise SyntaxError("catalogue: no KS_LIBRARY row")
    return library, areas, functions


def _guard(guard, refusals):
    if guard == "KS_UNGUARDED":
        return None
    kind, condition, refusal = guard
    return Guard(condition, refusals[refusal], kind == "KS_GUARD")


def _parameter(parameter, refusals):
    kind = {"KS_VALUE": "value", "KS_VALUE_OR": "value", "KS_INTEGER": "integer", "KS_SERIES": "series"}
    default = None
    if parameter[0] == "KS_VALUE_OR":
        default = math.nan if parameter[2] == "KS_NAN" else parameter[2]
    # an integer is the core's int: a wider one is refused with its name and the core's wording
    refusal = parameter[1] + refusals["int32_out_of_range"] if parameter[0] == "KS_INTEGER" else None
    return Parameter(parameter[1], kind[parameter[0]], default, refusal)


def read(include):
    """(library description, areas, functions, refusals) of the list in the folder `include`
    (core/include/ks)."""
    include = pathlib.Path(include)
    refusals = read_refusals((include / "refusals.hpp").read_text())
    library, areas, functions = read_catalogue((include / "catalogue.def").read_text(), refusals)
    return library, areas, functions, refusals
