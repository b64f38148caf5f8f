// The sensitivities of ks/sensitivities.hpp, one definition per row of the list with a value
// result: the row's guard decided first (guards.hpp), then the area's rule by hand where it has
// one (formulas/<area>.hpp, struct Rules), else the formula on dual numbers (dual.hpp), compiled
// here under the core's own flags. The batches of the sensitivities are batch_entries.hpp's.
#include "dual.hpp"  // first: the formulas' elementary:: calls find its overloads
// clang-format off
#include "formulas/equity.hpp"
#include "formulas/forwards.hpp"
#include "formulas/options.hpp"
#include "formulas/rates.hpp"
// clang-format on
#include "guards.hpp"

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "ks/koristar.hpp"
#include "ks/sensitivities.hpp"
#include "parameter_lists.hpp"

namespace ks::sensitivities {

namespace {

template <class D>
D seed(double x, std::size_t slot) {
    return D::parameter(x, slot);
}
template <class D>
int seed(int count, std::size_t) {  // an integer parameter has no partial
    return count;
}

template <class... A, class Formula, std::size_t... I>
double forward(Formula formula, double* partials, std::index_sequence<I...>, A... args) {
    constexpr std::size_t n = (std::size_t{0} + ... + (std::is_same_v<A, double> ? 1 : 0));
    constexpr auto slot = elementary::dual::slots<double, A...>();
    using D = elementary::Dual<double, n>;
    const D result = formula(D{}, seed<D>(args, slot[I])...);
    for (std::size_t k = 0; k < n; ++k) {
        partials[k] = result.d[k];
    }
    return result.value;
}

// T, named through the arguments' types so that a member looked up in it is looked up late, and a
// missing one is only a failed substitution.
template <class T, class... Arguments>
struct Late {
    using type = T;
};

template <class Formula, class Rule, class... A>
double differentiate(Formula formula, Rule rule, double* partials, const A&... args) {
    if constexpr (std::is_invocable_r_v<double, Rule, const A&..., double*>) {
        return rule(args..., partials);
    } else {
        return forward<A...>(formula, partials, std::index_sequence_for<A...>{}, args...);
    }
}

}  // namespace

// The formula as a function of its scalar type (given by a first, tag argument), and the rule
// (invocable only where the area's Rules has one of the name).
#define KS_SENSITIVITIES_PARAMETER(kind, name) KS_SENSITIVITIES_PARAMETER_##kind(name)
#define KS_SENSITIVITIES_PARAMETER_value(name) double name
#define KS_SENSITIVITIES_PARAMETER_integer(name) int name
#define KS_SENSITIVITIES_PARAMETER_series(name) const std::vector<double>& name
#define KS_SENSITIVITIES_ARGUMENT(kind, name) name
#define KS_SENSITIVITIES_value(area, name, ...)                                                         \
    double area::name(KS_EACH(KS_SENSITIVITIES_PARAMETER, __VA_ARGS__), double* partials) {             \
        guards::require_accepted<guards::area::name>(KS_EACH(KS_SENSITIVITIES_ARGUMENT, __VA_ARGS__));  \
        return differentiate(                                                                           \
            [](auto tag, auto... x) { return ks::area::Formulas<decltype(tag)>::name(x...); },          \
            [](const auto&... x) -> decltype(Late<ks::area::Rules, decltype(x)...>::type::name(x...)) { \
                return Late<ks::area::Rules, decltype(x)...>::type::name(x...);                         \
            },                                                                                          \
            partials, KS_EACH(KS_SENSITIVITIES_ARGUMENT, __VA_ARGS__));                                 \
    }
#define KS_SENSITIVITIES_pair(area, name, ...)
#define KS_SENSITIVITIES_boolean(area, name, ...)
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...) \
    KS_SENSITIVITIES_##result(area, name, __VA_ARGS__)
#include "ks/catalogue.def"

}  // namespace ks::sensitivities
