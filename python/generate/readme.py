"""The pages the list writes into: the README's function table, the front pages' counts of the
functions, and the manual's table of the guards."""

import math
import re

# The README's function table, between its markers, in the order of the list.
README_TABLE = re.compile(r"(<!-- the function table: make regenerate writes it -->\n).*?(<!-- end of the function table -->)",
                          re.DOTALL)
# The front pages' count of the functions ("a library of 33 closed-form ... formulas").
COUNT = re.compile(r"(library of )\d+( closed-form)")


def readme_table(functions):
    def parameter(p):
        return p.name + ("" if p.default is None else "=nan" if math.isnan(p.default) else f"={float(p.default)!r}")

    rows = [f"| `{f.area}` | `{f.name}({', '.join(map(parameter, f.parameters))})` | {f.summary} "
            f"| [manual](docs/{f.area}.md#{f.name}) |" for f in functions]
    return "\n".join(["| submodule | function | description | formula, units, guard |", "|---|---|---|---|", *rows]) + "\n"


def rewritten(text, pattern, replacement, path):
    new, found = pattern.subn(replacement, text)
    if not found:
        raise SystemExit(f"{path}: no {pattern.pattern[:40]!r}... to rewrite")
    return new




# The manual's table of the guards, between its markers, in the order of the list: one row per
# guard, the functions that share it together.
GUARD_TABLE = re.compile(r"(<!-- the guard table: make regenerate writes it -->\n).*?(<!-- end of the guard table -->)",
                         re.DOTALL)


def guard_table(functions):
    guards = {}
    for function in functions:
        if function.guard is not None:
            guards.setdefault(function.guard, []).append(f"`{function.area}.{function.name}`")
    rows = [f"| {', '.join(names)} | `{guard.condition.replace('|', chr(92) + '|')}` | \"{guard.refusal}\" |"
            for guard, names in guards.items()]
    return "\n".join(["| function | accepted where (as NumPy evaluates it) | message |", "|---|---|---|", *rows]) + "\n"
