// The batch entries of every formula written on its scalar type (formulas/<area>.hpp), for one
// lane type S: batch.cpp instantiates them on double, batch_avx2_fma.cpp on four lanes. Each
// includer gets its own copy (an unnamed namespace): nothing built for AVX2 can be shared with
// the baseline code.
//
// S has the arithmetic, comparisons, select, exp, log and pow the formulas use; the includer
// specialises Access<S> (how many elements an S holds, how it reads and writes them) first.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "formulas/equity.hpp"
#include "formulas/forwards.hpp"
#include "formulas/options.hpp"
#include "formulas/rates.hpp"
#include "ks/batch.hpp"

namespace ks::batch {
namespace {

// width, load<Operand>(at, step, count) for an S or an elementary::Integer<S> operand, and
// store(value, at, step, count); count < width at the end only.
template <class S>
struct Access;

template <class S, class Signature, Signature formula>
struct Loop;

template <class S, class... A, S (*formula)(A...)>
struct Loop<S, S (*)(A...), formula> {
    static void run(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps, char* out,
                    std::ptrdiff_t out_step) {
        run(n, inputs, steps, out, out_step, std::index_sequence_for<A...>{});
    }

    template <std::size_t... I>
    static void run(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps, char* out,
                    std::ptrdiff_t out_step, std::index_sequence<I...>) {
        for (std::size_t i = 0; i < n; i += Access<S>::width) {
            const std::size_t count = n - i < Access<S>::width ? n - i : Access<S>::width;
            const auto at = static_cast<std::ptrdiff_t>(i);
            // Every argument of these elements is read before their results are written.
            const S result =
                formula(Access<S>::template load<A>(inputs[I] + at * steps[I], steps[I], count)...);
            Access<S>::store(result, out + at * out_step, out_step, count);
        }
    }
};

// The entry of a row without a guard when Formulas<S> of its area has a member of its name;
// nullptr otherwise (a guarded formula throws, which no batch can carry).
#define KS_UNGUARDED true
#define KS_GUARD(condition, refusal) false
#define KS_LENGTHS_GUARD(condition, refusal) false
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...)                       \
    template <class S, std::enable_if_t<guard && sizeof(S) != 0, int> = 0>                \
    auto area##_##name(int) -> decltype(&area::Formulas<S>::name, Entry{}) {                \
        return &Loop<S, decltype(&area::Formulas<S>::name), &area::Formulas<S>::name>::run; \
    }                                                                                       \
    template <class S>                                                                      \
    Entry area##_##name(long) {                                                             \
        return nullptr;                                                                     \
    }
#include "ks/catalogue.def"
#undef KS_UNGUARDED
#undef KS_GUARD
#undef KS_LENGTHS_GUARD

template <class S>
Entry find_on(const char* area, const char* name) {
#define KS_FUNCTION(area_, name_, result, summary, formula, guard, ...) \
    if (std::strcmp(area, #area_) == 0 && std::strcmp(name, #name_) == 0) return area_##_##name_<S>(0);
#include "ks/catalogue.def"
    return nullptr;
}

}  // namespace
}  // namespace ks::batch
