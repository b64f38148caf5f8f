// The sensitivities of ks/sensitivities.hpp, one definition per row of the list with a value
// result: the area's rule by hand where it has one (formulas/<area>.hpp, struct Rules), else the
// formula on dual numbers (dual.hpp), compiled here under the core's own flags.
#include "dual.hpp"  // first: the formulas' elementary:: calls find its overloads
// clang-format off
#include "formulas/equity.hpp"
#include "formulas/forwards.hpp"
#include "formulas/options.hpp"
#include "formulas/rates.hpp"
// clang-format on

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "ks/batch.hpp"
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

namespace ks::batch {

namespace {

template <class Signature>
struct SensitivitiesLoop;

// The sensitivities function of each element, with the partials in a local array: the compiler
// sees the formula whole, as the value's batch loop does.
template <class... A>
struct SensitivitiesLoop<double (*)(A...)> {
    static constexpr std::size_t partials = (std::size_t{0} + ... + (std::is_same_v<A, double> ? 1 : 0));

    template <double (*S)(A..., double*)>
    static void run(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps, char* const* outs,
                    const std::ptrdiff_t* out_steps) {
        run<S>(n, inputs, steps, outs, out_steps, std::index_sequence_for<A...>{});
    }

    template <double (*S)(A..., double*), std::size_t... I>
    static void run(std::size_t n, const char* const* inputs, const std::ptrdiff_t* steps, char* const* outs,
                    const std::ptrdiff_t* out_steps, std::index_sequence<I...>) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto at = static_cast<std::ptrdiff_t>(i);
            double partial[partials];
            const double value = S(read<A>(inputs[I] + at * steps[I])..., partial);
            std::memcpy(outs[0] + at * out_steps[0], &value, sizeof value);
            for (std::size_t j = 0; j < partials; ++j) {
                std::memcpy(outs[1 + j] + at * out_steps[1 + j], &partial[j], sizeof(double));
            }
        }
    }

    template <class T>
    static T read(const char* at) {
        T argument;
        std::memcpy(&argument, at, sizeof argument);
        return argument;
    }
};

// An entry for a row whose parameters are values and integers; nullptr for one with a series.
template <class Signature>
struct Entries;
template <class... A>
struct Entries<double (*)(A...)> {
    template <double (*S)(A..., double*)>
    static constexpr SensitivitiesEntry of() {
        if constexpr (((std::is_same_v<A, double> || std::is_same_v<A, int>) && ...)) {
            return &SensitivitiesLoop<double (*)(A...)>::template run<S>;
        } else {
            return nullptr;
        }
    }
};

}  // namespace

#if defined(KS_AVX2_FMA_VARIANT)
SensitivitiesEntry find_sensitivities_avx2_fma(const char* area, const char* name);
#endif

// Four lanes where the AVX2 and FMA copy of the elementary functions runs and the formula refuses
// nothing and has no rule by hand (batch_avx2_fma.cpp); else one element at a time.
SensitivitiesEntry find_sensitivities(const char* area, const char* name) {
    if (area == nullptr || name == nullptr) return nullptr;
#if defined(KS_AVX2_FMA_VARIANT)
    if (elementary::chosen().avx2_fma) {
        if (const SensitivitiesEntry lanes = find_sensitivities_avx2_fma(area, name)) return lanes;
    }
#endif
#define KS_SENSITIVITIES_ENTRY_value(area_, name_)                                   \
    if (std::strcmp(area, #area_) == 0 && std::strcmp(name, #name_) == 0) {          \
        return Entries<decltype(&ks::area_::name_)>::of<&sensitivities::area_::name_>(); \
    }
#define KS_SENSITIVITIES_ENTRY_pair(area_, name_)
#define KS_SENSITIVITIES_ENTRY_boolean(area_, name_)
#define KS_FUNCTION(area_, name_, result, ...) KS_SENSITIVITIES_ENTRY_##result(area_, name_)
#include "ks/catalogue.def"
    return nullptr;
}

}  // namespace ks::batch
