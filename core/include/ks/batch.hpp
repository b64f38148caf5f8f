// Many elements of a formula in one call: what the array module's loops call, for C++ callers too.
// An entry gives the bits of the scalar function on each element, four elements at a time on a
// processor with AVX2 and FMA (chosen as exp, log and pow are, KORISTAR_CPU_FEATURES=baseline
// included), one at a time elsewhere.
//
// A refusal is a value here, never an exception: a checked entry decides every element's guard
// before it writes any result, and returns the index of the first refused element (having
// written nothing) or n. A caller that shares the elements between threads decides the guard over
// all of them first (Batch::guard), then runs the unchecked entries on each share.
#pragma once

#include <cstddef>

#include "ks/export.hpp"

namespace ks::batch {

// n elements: the k-th argument of element i at inputs[k] + i * steps[k] (bytes; a double, or an
// int for an integer parameter), its result written to out + i * out_step. A result may overwrite
// its own element's arguments (out equal to an input, same step), never another element's.
// Returns n, or the first refused element's index with nothing written (an unchecked entry
// computes every element, a refused one included, and returns n).
using Entry = std::size_t (*)(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps, char* out,
                              std::ptrdiff_t out_step);

// n elements' value and first partial derivatives (ks/sensitivities.hpp): the arguments as for an
// Entry, the value of element i at outs[0] + i * out_steps[0] and its partial by the j-th
// parameter that is not an integer at outs[1 + j] + i * out_steps[1 + j]. Every argument of an
// element is read before its results are written. Returns as an Entry does.
using SensitivitiesEntry = std::size_t (*)(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps,
                                           char* const* outs, const std::ptrdiff_t* out_steps);

// The guard of n elements, arguments as for an Entry: returns the first refused element's index,
// or n. With `accepted` non-null, it writes a byte for every element (1 accepted, 0 refused) at
// accepted + i * accepted_step and returns the first refused index all the same; with it null,
// it stops at the first refused element. Reads nothing else and writes nothing else.
using GuardEntry = std::size_t (*)(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps,
                                   unsigned char* accepted, std::ptrdiff_t accepted_step);

// Every entry of one function; nullptr where it has none. `values` and `sensitivities` are
// checked; `formula` and `formula_sensitivities` are the same loops without the guard, for a
// caller that has decided it (elements it refused get what the formula gives them). `guard` and
// `refusal` (the message of ks/refusals.hpp) are null for a function that refuses no element.
struct Batch {
    Entry values;
    SensitivitiesEntry sensitivities;
    GuardEntry guard;
    const char* refusal;
    Entry formula;
    SensitivitiesEntry formula_sensitivities;
};

// The entries of `area`.`name` (as ks/catalogue.def names them). A function with a series
// parameter or a formula not written on its scalar type has no value entries (call the function
// element by element); one whose result is not a number has no sensitivities. An unknown or null
// name has none at all.
KS_API Batch find_batch(const char* area, const char* name);

// find_batch(area, name).values and .sensitivities.
KS_API Entry find(const char* area, const char* name);
KS_API SensitivitiesEntry find_sensitivities(const char* area, const char* name);

}  // namespace ks::batch
