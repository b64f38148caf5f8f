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
#include <tuple>
#include <type_traits>
#include <utility>

#include "dual.hpp"  // before the formulas: their elementary:: calls find its overloads
// clang-format off
#include "formulas/equity.hpp"
#include "formulas/forwards.hpp"
#include "formulas/options.hpp"
#include "formulas/rates.hpp"
// clang-format on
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

// The sensitivities of the elements by a function that gives their value and partials as a D: a
// formula on dual numbers over S (each of its D parameters loaded as S and seeded), or a rule by
// hand on S (RulesOn<S> of its area, which takes the elements themselves).
template <class S, class Signature, Signature formula>
struct PartialsLoop;

template <class S, class D, class... A, D (*formula)(A...)>
struct PartialsLoop<S, D (*)(A...), formula> {
    // A dual parameter is loaded as S; an S or an integer as it is.
    template <class T>
    using Loaded = std::conditional_t<std::is_same_v<T, D>, S, T>;

    static void run(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps, char* const* outs,
                    const std::ptrdiff_t* out_steps) {
        run(n, inputs, steps, outs, out_steps, std::index_sequence_for<A...>{});
    }

    template <std::size_t... I>
    static void run(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps, char* const* outs,
                    const std::ptrdiff_t* out_steps, std::index_sequence<I...>) {
        constexpr auto slot = elementary::dual::slots<D, A...>();
        for (std::size_t i = 0; i < n; i += Access<S>::width) {
            const std::size_t count = n - i < Access<S>::width ? n - i : Access<S>::width;
            const auto at = static_cast<std::ptrdiff_t>(i);
            // Every argument of these elements is read before their results are written.
            const D result = formula(seed<A>(
                Access<S>::template load<Loaded<A>>(inputs[I] + at * steps[I], steps[I], count), slot[I])...);
            Access<S>::store(result.value, outs[0] + at * out_steps[0], out_steps[0], count);
            for (std::size_t j = 0; j < std::tuple_size_v<decltype(D::d)>; ++j) {
                Access<S>::store(result.d[j], outs[1 + j] + at * out_steps[1 + j], out_steps[1 + j], count);
            }
        }
    }

    template <class T>
    static T seed(Loaded<T> x, std::size_t slot) {
        if constexpr (std::is_same_v<T, D>) {
            return D::parameter(x, slot);
        } else {
            return x;
        }
    }
};

// How many parameters of a formula on S are of S (not integers): its partials.
template <class S, class Signature>
struct PartialsOf;
template <class S, class... A>
struct PartialsOf<S, S (*)(A...)> : std::integral_constant<std::size_t, (std::size_t{0} + ... +
                                                                            (std::is_same_v<A, S> ? 1 : 0))> {};

// The sensitivities entry of a row without a guard whose Formulas<S> has a member of its name: its
// rule by hand on S where it has one (RulesOn<S>), else dual numbers over S where it has no rule by
// hand at all (Rules); nullptr otherwise.
#define KS_UNGUARDED true
#define KS_GUARD(condition, refusal) false
#define KS_LENGTHS_GUARD(condition, refusal) false
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...)                                          \
    template <class R>                                                                                         \
    constexpr auto area##_##name##_rule(int) -> decltype(&R::name, true) {                                     \
        return true;                                                                                           \
    }                                                                                                          \
    template <class R>                                                                                         \
    constexpr bool area##_##name##_rule(long) {                                                                \
        return false;                                                                                          \
    }                                                                                                          \
    template <class S,                                                                                         \
              class D = elementary::Dual<S, PartialsOf<S, decltype(&area::Formulas<S>::name)>::value>,          \
              std::enable_if_t<guard && sizeof(S) != 0, int> = 0>                                              \
    auto area##_##name##_partials(int) -> decltype(&area::Formulas<D>::name, SensitivitiesEntry{}) {            \
        if constexpr (area##_##name##_rule<area::RulesOn<S>>(0)) {                                             \
            return &PartialsLoop<S, decltype(&area::RulesOn<S>::name), &area::RulesOn<S>::name>::run;           \
        } else if constexpr (area##_##name##_rule<area::Rules>(0)) {                                           \
            return nullptr;                                                                                    \
        } else {                                                                                               \
            return &PartialsLoop<S, decltype(&area::Formulas<D>::name), &area::Formulas<D>::name>::run;         \
        }                                                                                                      \
    }                                                                                                          \
    template <class S>                                                                                         \
    SensitivitiesEntry area##_##name##_partials(long) {                                                        \
        return nullptr;                                                                                        \
    }
#include "ks/catalogue.def"
#undef KS_UNGUARDED
#undef KS_GUARD
#undef KS_LENGTHS_GUARD

template <class S>
SensitivitiesEntry find_partials_on(const char* area, const char* name) {
#define KS_FUNCTION(area_, name_, result, summary, formula, guard, ...) \
    if (std::strcmp(area, #area_) == 0 && std::strcmp(name, #name_) == 0) return area_##_##name_##_partials<S>(0);
#include "ks/catalogue.def"
    return nullptr;
}

template <class S>
Entry find_on(const char* area, const char* name) {
#define KS_FUNCTION(area_, name_, result, summary, formula, guard, ...) \
    if (std::strcmp(area, #area_) == 0 && std::strcmp(name, #name_) == 0) return area_##_##name_<S>(0);
#include "ks/catalogue.def"
    return nullptr;
}

}  // namespace
}  // namespace ks::batch
