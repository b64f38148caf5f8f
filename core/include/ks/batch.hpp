// Many elements of a formula in one call: what the array module's loops call, for C++ callers too.
// An entry gives the bits of the scalar function on each element, four elements at a time on a
// processor with AVX2 and FMA (chosen as exp, log and pow are, KORISTAR_CPU_FEATURES=baseline
// included), one at a time elsewhere.
#pragma once

#include <cstddef>

#include "ks/export.hpp"

namespace ks::batch {

// n elements: the k-th argument of element i at inputs[k] + i * steps[k] (bytes; a double, or an
// int for an integer parameter), its result written to out + i * out_step. A result may overwrite
// its own element's arguments (out equal to an input, same step), never another element's.
using Entry = void (*)(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps, char* out,
                       std::ptrdiff_t out_step);

// The entry of the function `area`.`name` (as ks/catalogue.def names them), or nullptr for a
// function that has none (a guard, a series parameter, or a formula not yet written on its scalar
// type: call the function element by element) and for an unknown or null name.
KS_API Entry find(const char* area, const char* name);

// n elements' value and first partial derivatives (ks/sensitivities.hpp): the arguments as for an
// Entry, the value of element i at outs[0] + i * out_steps[0] and its partial by the j-th
// parameter that is not an integer at outs[1 + j] + i * out_steps[1 + j]. Every argument of an
// element is read before its results are written.
using SensitivitiesEntry = void (*)(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps,
                                    char* const* outs, const std::ptrdiff_t* out_steps);

// The sensitivities entry of `area`.`name`, or nullptr for a function with a series parameter or a
// result that is not a number, and for an unknown or null name. One element at a time; a refused
// element throws std::invalid_argument, its own and the later elements' results unwritten.
KS_API SensitivitiesEntry find_sensitivities(const char* area, const char* name);

}  // namespace ks::batch
