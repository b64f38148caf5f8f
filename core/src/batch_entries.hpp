// The batch entries of every formula written on its scalar type (formulas/<area>.hpp), for one
// lane type S: batch.cpp instantiates them on double, batch_avx2_fma.cpp on four lanes. Each
// includer gets its own copy (an unnamed namespace): nothing built for AVX2 can be shared with
// the baseline code.
//
// S has the arithmetic, comparisons, select, exp, log and pow the formulas use; the includer
// specialises Access<S> (how many elements an S holds, how it reads and writes them, which of its
// lanes a comparison holds in) first.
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
#include "guards.hpp"
#include "ks/batch.hpp"

namespace ks::batch {
namespace {

// width, load<Operand>(at, step, count) for an S or an elementary::Integer<S> operand,
// store(value, at, step, count), and bits(mask): the lanes a comparison holds in, lane k as bit k;
// count < width at the end only.
template <class S>
struct Access;

// The bytes of one element of an operand: a double, or an int for an integer parameter.
template <class S, class A>
constexpr std::ptrdiff_t element_bytes = std::is_same_v<A, S> ? sizeof(double) : sizeof(int);

// Whether every operand lies packed (NumPy's common case): a loop over whole blocks of such
// operands has constant steps and counts, and the loads and stores need no test.
template <class S, class... A, std::size_t... I>
bool packed(const std::ptrdiff_t* steps, std::index_sequence<I...>) {
    return ((steps[I] == element_bytes<S, A>) && ...);
}

template <class S, class Signature, Signature formula>
struct Loop;

// The formula alone on every element, a refused one included.
template <class S, class... A, S (*formula)(A...)>
struct Loop<S, S (*)(A...), formula> {
    static std::size_t run(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps, char* out,
                           std::ptrdiff_t out_step) {
        run(n, inputs, steps, out, out_step, std::index_sequence_for<A...>{});
        return n;
    }

    template <std::size_t... I>
    static void run(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps, char* out,
                    std::ptrdiff_t out_step, std::index_sequence<I...> operands) {
        constexpr std::size_t width = Access<S>::width;
        std::size_t i = 0;
        if (out_step == sizeof(double) && packed<S, A...>(steps, operands)) {
            for (; i + width <= n; i += width) {
                const auto at = static_cast<std::ptrdiff_t>(i);
                const S result = formula(Access<S>::template load<A>(inputs[I] + at * element_bytes<S, A>,
                                                                     element_bytes<S, A>, width)...);
                Access<S>::store(result, out + at * sizeof(double), sizeof(double), width);
            }
        }
        for (; i < n; i += width) {
            const std::size_t count = n - i < width ? n - i : width;
            const auto at = static_cast<std::ptrdiff_t>(i);
            // Every argument of these elements is read before their results are written.
            const S result =
                formula(Access<S>::template load<A>(inputs[I] + at * steps[I], steps[I], count)...);
            Access<S>::store(result, out + at * out_step, out_step, count);
        }
    }
};

// The lowest set bit's index; bits is nonzero.
inline std::size_t lowest_lane(unsigned bits) {
    std::size_t lane = 0;
    while ((bits & 1U) == 0) {
        bits >>= 1;
        ++lane;
    }
    return lane;
}

// The guard of a row (guards.hpp) over elements read as its formula reads them.
template <class S, class Row, class Signature>
struct GuardLoop;

template <class S, class Row, class R, class... A>
struct GuardLoop<S, Row, R (*)(A...)> {
    static std::size_t run(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps,
                           unsigned char* accepted, std::ptrdiff_t accepted_step) {
        return run(n, inputs, steps, accepted, accepted_step, std::index_sequence_for<A...>{});
    }

    template <std::size_t... I>
    static std::size_t run(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps,
                           unsigned char* accepted, std::ptrdiff_t accepted_step, std::index_sequence<I...> operands) {
        constexpr std::size_t width = Access<S>::width;
        std::size_t i = 0;
        if (accepted == nullptr && packed<S, A...>(steps, operands)) {  // the common question: is any refused?
            for (; i + width <= n; i += width) {
                const auto at = static_cast<std::ptrdiff_t>(i);
                const unsigned refused = Access<S>::bits(Row::template refused<S>(Access<S>::template load<A>(
                    inputs[I] + at * element_bytes<S, A>, element_bytes<S, A>, width)...));
                if (refused != 0) {
                    return i + lowest_lane(refused);
                }
            }
        }
        std::size_t first = n;
        for (; i < n; i += Access<S>::width) {
            const std::size_t count = n - i < Access<S>::width ? n - i : Access<S>::width;
            const auto at = static_cast<std::ptrdiff_t>(i);
            const unsigned refused =
                Access<S>::bits(Row::template refused<S>(
                    Access<S>::template load<A>(inputs[I] + at * steps[I], steps[I], count)...)) &
                ((1U << count) - 1U);
            if (accepted == nullptr) {
                if (refused != 0) {
                    return i + lowest_lane(refused);
                }
                continue;
            }
            for (std::size_t k = 0; k < count; ++k) {
                accepted[static_cast<std::ptrdiff_t>(i + k) * accepted_step] = ((refused >> k) & 1U) == 0 ? 1 : 0;
            }
            if (refused != 0 && first == n) {
                first = i + lowest_lane(refused);
            }
        }
        return first;
    }
};

// A loop that decides the guard of all n elements first and writes nothing if one is refused.
template <class S, class Row, class Signature, class Body>
std::size_t guarded(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps, Body&& body) {
    if constexpr (Row::guarded) {
        const std::size_t refused = GuardLoop<S, Row, Signature>::run(n, inputs, steps, nullptr, 0);
        if (refused != n) {
            return refused;
        }
    }
    return body();
}

template <class S, class Row, class Signature, Signature formula>
std::size_t checked_values(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps, char* out,
                           std::ptrdiff_t out_step) {
    return guarded<S, Row, Signature>(
        n, inputs, steps, [&] { return Loop<S, Signature, formula>::run(n, inputs, steps, out, out_step); });
}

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

    static std::size_t run(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps,
                           char* const* outs, const std::ptrdiff_t* out_steps) {
        run(n, inputs, steps, outs, out_steps, std::index_sequence_for<A...>{});
        return n;
    }

    template <std::size_t... I>
    static void run(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps, char* const* outs,
                    const std::ptrdiff_t* out_steps, std::index_sequence<I...> operands) {
        constexpr auto slot = elementary::dual::slots<D, A...>();
        constexpr std::size_t width = Access<S>::width;
        constexpr std::size_t partials = std::tuple_size_v<decltype(D::d)>;
        bool packed_outs = true;
        for (std::size_t j = 0; j <= partials; ++j) {
            packed_outs = packed_outs && out_steps[j] == sizeof(double);
        }
        std::size_t i = 0;
        if (packed_outs && packed<S, Loaded<A>...>(steps, operands)) {
            for (; i + width <= n; i += width) {
                const auto at = static_cast<std::ptrdiff_t>(i);
                const D result = formula(seed<A>(Access<S>::template load<Loaded<A>>(
                                                     inputs[I] + at * element_bytes<S, Loaded<A>>,
                                                     element_bytes<S, Loaded<A>>, width),
                                                 slot[I])...);
                Access<S>::store(result.value, outs[0] + at * sizeof(double), sizeof(double), width);
                for (std::size_t j = 0; j < partials; ++j) {
                    Access<S>::store(result.d[j], outs[1 + j] + at * sizeof(double), sizeof(double), width);
                }
            }
        }
        for (; i < n; i += width) {
            const std::size_t count = n - i < width ? n - i : width;
            const auto at = static_cast<std::ptrdiff_t>(i);
            // Every argument of these elements is read before their results are written.
            const D result = formula(seed<A>(
                Access<S>::template load<Loaded<A>>(inputs[I] + at * steps[I], steps[I], count), slot[I])...);
            Access<S>::store(result.value, outs[0] + at * out_steps[0], out_steps[0], count);
            for (std::size_t j = 0; j < partials; ++j) {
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

template <class S, class Row, class Signature, class PartialsSignature, PartialsSignature partials>
std::size_t checked_partials(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps,
                             char* const* outs, const std::ptrdiff_t* out_steps) {
    return guarded<S, Row, Signature>(n, inputs, steps, [&] {
        return PartialsLoop<S, PartialsSignature, partials>::run(n, inputs, steps, outs, out_steps);
    });
}

// How many parameters of a formula on S are of S (not integers): its partials.
template <class S, class Signature>
struct PartialsOf;
template <class S, class... A>
struct PartialsOf<S, S (*)(A...)> : std::integral_constant<std::size_t, (std::size_t{0} + ... +
                                                                            (std::is_same_v<A, S> ? 1 : 0))> {};

// The entries of a row of the list whose Formulas<S> has a member of its name (none otherwise),
// its guard decided per element where it has one. Its sensitivities: its rule by hand on S where
// it has one (RulesOn<S>), else dual numbers over S where it has no rule by hand at all (Rules),
// and only for a row whose result is a number.
#define KS_BATCH_SENSITIVITIES_value true
#define KS_BATCH_SENSITIVITIES_pair false
#define KS_BATCH_SENSITIVITIES_boolean false
#define KS_FUNCTION(area, name, result, summary_, formula_, guard_, ...)                                      \
    template <class R>                                                                                        \
    constexpr auto area##_##name##_rule(int) -> decltype(&R::name, true) {                                    \
        return true;                                                                                          \
    }                                                                                                         \
    template <class R>                                                                                        \
    constexpr bool area##_##name##_rule(long) {                                                               \
        return false;                                                                                         \
    }                                                                                                         \
    template <class S>                                                                                        \
    auto area##_##name##_batch(int) -> decltype(&area::Formulas<S>::name, Batch{}) {                          \
        using Row = guards::area::name;                                                                       \
        using Signature = decltype(&area::Formulas<S>::name);                                                 \
        constexpr Signature compute = &area::Formulas<S>::name;                                               \
        Batch batch{};                                                                                        \
        batch.formula = &Loop<S, Signature, compute>::run;                                                    \
        batch.values = &checked_values<S, Row, Signature, compute>;                                           \
        if constexpr (Row::guarded) {                                                                         \
            batch.guard = &GuardLoop<S, Row, Signature>::run;                                                 \
            batch.refusal = Row::refusal;                                                                     \
        }                                                                                                     \
        if constexpr (KS_BATCH_SENSITIVITIES_##result) {                                                      \
            using D = elementary::Dual<S, PartialsOf<S, Signature>::value>;                                   \
            if constexpr (area##_##name##_rule<area::RulesOn<S>>(0)) {                                        \
                using P = decltype(&area::RulesOn<S>::name);                                                  \
                batch.formula_sensitivities = &PartialsLoop<S, P, &area::RulesOn<S>::name>::run;              \
                batch.sensitivities = &checked_partials<S, Row, Signature, P, &area::RulesOn<S>::name>;       \
            } else if constexpr (!area##_##name##_rule<area::Rules>(0)) {                                     \
                using P = decltype(&area::Formulas<D>::name);                                                 \
                batch.formula_sensitivities = &PartialsLoop<S, P, &area::Formulas<D>::name>::run;             \
                batch.sensitivities = &checked_partials<S, Row, Signature, P, &area::Formulas<D>::name>;      \
            }                                                                                                 \
        }                                                                                                     \
        return batch;                                                                                         \
    }                                                                                                         \
    template <class S>                                                                                        \
    Batch area##_##name##_batch(long) {                                                                       \
        return {};                                                                                            \
    }
#include "ks/catalogue.def"
#undef KS_BATCH_SENSITIVITIES_value
#undef KS_BATCH_SENSITIVITIES_pair
#undef KS_BATCH_SENSITIVITIES_boolean

template <class S>
Batch find_on(const char* area, const char* name) {
#define KS_FUNCTION(area_, name_, result, summary, formula, guard, ...) \
    if (std::strcmp(area, #area_) == 0 && std::strcmp(name, #name_) == 0) return area_##_##name_##_batch<S>(0);
#include "ks/catalogue.def"
    return {};
}

}  // namespace
}  // namespace ks::batch
