// The guard of each row of the list as the core decides it: the row's refusal (its message, of
// ks/refusals.hpp) and its predicate, Guards<T> of the row's area, true where an element is
// refused (a mask on lanes). Made from the list, so that a guarded row whose area has no
// predicate of its name fails to compile wherever the guard is decided.
//
// Include after the formulas of every area (formulas/<area>.hpp).
#pragma once

#include <stdexcept>

#include "ks/refusals.hpp"

namespace ks::guards {

// guards::<area>::<name>: `guarded` (whether the row refuses anything), `refusal` (nullptr for a
// row that refuses nothing), `per_element` (false for the series that must pair up) and
// `refused<T>(arguments...)`. `guarded` is what `if constexpr` tests: GCC does not take a
// comparison of `refusal`'s address with nullptr as a constant under -fsanitize=undefined.
#define KS_UNGUARDED false, nullptr, false
#define KS_GUARD(condition, refusal) true, refusals::refusal, true
#define KS_LENGTHS_GUARD(condition, refusal) true, refusals::refusal, false
#define KS_GUARDS_ROW(area, name, guarded_, refusal_, per_element_)              \
    namespace area {                                                             \
    struct name {                                                                \
        static constexpr bool guarded = guarded_;                                \
        static constexpr const char* refusal = refusal_;                         \
        static constexpr bool per_element = per_element_;                        \
        template <class T, class... A>                                           \
        static auto refused(const A&... arguments) {                             \
            return ks::area::Guards<T>::name(arguments...);                      \
        }                                                                        \
    };                                                                           \
    }
#define KS_GUARDS_ROW_(area, name, ...) KS_GUARDS_ROW(area, name, __VA_ARGS__)
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...) KS_GUARDS_ROW_(area, name, guard)
#include "ks/catalogue.def"
#undef KS_GUARDS_ROW_
#undef KS_GUARDS_ROW
#undef KS_UNGUARDED
#undef KS_GUARD
#undef KS_LENGTHS_GUARD

// Throws the row's refusal where its guard refuses the one element given: what the C++
// functions do before they compute, the one place their std::invalid_argument is made.
template <class Row, class... A>
void require_accepted(const A&... arguments) {
    if constexpr (Row::guarded) {
        if (Row::template refused<double>(arguments...)) {
            throw std::invalid_argument(Row::refusal);
        }
    }
}

// The row's refusal where its guard refuses the one element given, else nullptr.
template <class Row, class... A>
const char* refusal_of(const A&... arguments) {
    if constexpr (Row::guarded) {
        if (Row::template refused<double>(arguments...)) {
            return Row::refusal;
        }
    }
    return nullptr;
}

}  // namespace ks::guards
