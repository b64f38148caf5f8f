"""The C entry points' declarations, core/include/ks/c_api_functions.h."""

# A plain header kept in the repository (a C++ compiler alone builds the core), rewritten by make
# regenerate; c_api.cpp checks it against the list when it compiles.

C_STATUSES = "enum { KS_OK = 0, KS_REFUSED = 1, KS_OUT_OF_MEMORY = 2, KS_INTERNAL_ERROR = 3, KS_NULL_POINTER = 4 };"
C_PARAMETERS = {"value": "double {0}", "integer": "int {0}", "series": "const double *{0}, size_t {0}_length"}
C_RESULTS = {"value": "double *result", "boolean": "int *result", "pair": "double *up, double *down"}
C_ARRAY_PARAMETERS = {"value": "const double *{0}, ptrdiff_t {0}_stride", "integer": "const int *{0}, ptrdiff_t {0}_stride"}
C_ARRAY_REFUSAL = ["size_t *refused_index", "const char **refusal"]


def c_declarations(functions):
    """ks/c_api_functions.h: the statuses and one declaration per function, nothing else, so that
    cffi's cdef() reads the file as it stands."""
    lines = ["/* The C entry points, one per function of the catalogue, in its order: what ks/c_api.h",
             " * declares (include that; it says what they do). No preprocessor line here, so that cffi's",
             " * cdef() can read this file as it stands. Written from ks/catalogue.def by",
             " * python/generate_fronts.py (make regenerate): do not edit. */", "", C_STATUSES, ""]
    for function in functions:
        parameters = [C_PARAMETERS[p.kind].format(p.name) for p in function.parameters]
        parameters += [C_RESULTS[function.result], "const char **refusal"]
        lines += wrapped(f"int ks_{function.area}_{function.name}(", parameters, ");")
    lines += ["", "/* The sensitivities: the value, then the partials in parameter order (ks/c_api.h). */"]
    for function in functions:
        if function.partials:
            parameters = [C_PARAMETERS[p.kind].format(p.name) for p in function.parameters]
            parameters += ["double *value", "double *partials", "const char **refusal"]
            lines += wrapped(f"int ks_{function.area}_{function.name}_sensitivities(", parameters, ");")
    lines += ["", "/* Many elements in one call: each input and output an array with its stride in elements, the",
              " * first refused element's index (ks/c_api.h). */"]
    for function in functions:
        if function.arrays:
            inputs = ["size_t n"] + [C_ARRAY_PARAMETERS[p.kind].format(p.name) for p in function.parameters]
            lines += wrapped(f"int {function.array_symbol}(",
                             inputs + ["double *result", "ptrdiff_t result_stride"] + C_ARRAY_REFUSAL, ");")
    for function in functions:
        if function.arrays and function.partials:
            inputs = ["size_t n"] + [C_ARRAY_PARAMETERS[p.kind].format(p.name) for p in function.parameters]
            outputs = ["double *value", "ptrdiff_t value_stride", "double *const *partials",
                       "const ptrdiff_t *partial_strides"]
            lines += wrapped(f"int {function.sensitivities_array_symbol}(", inputs + outputs + C_ARRAY_REFUSAL, ");")
    return "\n".join(lines) + "\n"


def wrapped(opening, items, closing, width=110):
    """A C call or declaration, its items continued under the first one past `width`."""
    lines, line = [], opening
    for i, item in enumerate(items):
        text = item + ("," if i < len(items) - 1 else closing)
        if line != opening and len(line) + 1 + len(text) > width:
            lines.append(line)
            line = " " * len(opening) + text
        else:
            line += ("" if line == opening else " ") + text
    return lines + [line]


