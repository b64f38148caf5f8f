"""The C++ sensitivities' declarations, core/include/ks/sensitivities.hpp."""

from .c_header import wrapped

# Kept in the repository and rewritten by make regenerate, as the C header is; sensitivities.cpp
# defines each function from the list, and a declaration that does not match it is a compile error.

CPP_PARAMETERS = {"value": "double {0}", "integer": "int {0}", "series": "const std::vector<double>& {0}"}

HEAD = """\
// The first partial derivatives of every function with a value result, in namespace
// ks::sensitivities::<area>: each takes the function's arguments and then `partials`, returns the
// function's value (its very bits, refusals included) and writes into `partials` the derivative of
// the value by each parameter in order: one for a value parameter, one per element for a series,
// none for an integer. payoff_binomial_call and check_put_call_parity (a pair and a boolean) have
// none. docs/sensitivities.md gives the conventions at kinks and the accuracy.
//
// Written from ks/catalogue.def by python/generate_fronts.py (make regenerate): do not edit.
#pragma once

#include <cstddef>
#include <vector>

#include "ks/export.hpp"

namespace ks::sensitivities {

// How many partials an argument has: one for a value, none for an integer, one per element for a
// series. A call's `partials` holds their sum over its arguments.
inline std::size_t partial_count(double) { return 1; }
inline std::size_t partial_count(int) { return 0; }
inline std::size_t partial_count(const std::vector<double>& series) { return series.size(); }
"""


def cpp_declarations(areas, functions):
    """ks/sensitivities.hpp: one declaration per function that has sensitivities, area by area."""
    lines = [HEAD]
    for area in areas:
        chosen = [f for f in functions if f.area == area and f.partials]
        if not chosen:
            continue
        lines.append(f"namespace {area} {{")
        for function in chosen:
            parameters = [CPP_PARAMETERS[p.kind].format(p.name) for p in function.parameters] + ["double* partials"]
            lines += wrapped(f"KS_API double {function.name}(", parameters, ");")
        lines.append(f"}}  // namespace {area}\n")
    lines.append("}  // namespace ks::sensitivities")
    return "\n".join(lines) + "\n"

