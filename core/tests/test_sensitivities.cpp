#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ks/koristar.hpp>
#include <ks/sensitivities.hpp>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "bits.hpp"
#include "generated_calls.hpp"

namespace {

constexpr int calls = 20000;
constexpr std::uint64_t unwritten = 0x7ff4dead0000beefULL;  // a NaN no computation makes

template <typename T>
std::size_t partial_count(const T& argument) {
    if constexpr (std::is_same_v<T, double>)
        return 1;
    else if constexpr (std::is_same_v<T, int>)
        return 0;
    else
        return argument.size();
}

// A value's bits, or a refusal's message; every NaN alike, as the numerical contract says.
template <class Call>
std::string outcome(Call call) {
    try {
        const double value = call();
        return std::isnan(value) ? "NaN" : std::to_string(bits(value));
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
}

// Every call as the function makes it: the same value bits, the same refusal; exactly one partial
// per value parameter and series element written, none on a refusal, nothing past them.
template <class Case, typename Function, typename Sensitivities>
void expect_the_function(const char* name, Function function, Sensitivities sensitivities) {
    generated_calls::Stream stream{0x5e75 + std::strlen(name)};
    for (int i = 0; i < calls; ++i) {
        auto check = [&](const auto&... arguments) {
            const std::size_t count = (partial_count(arguments) + ... + 0);
            std::vector<std::uint64_t> partials(count + 1, unwritten);
            auto* written = reinterpret_cast<double*>(partials.data());
            const std::string expected = outcome([&] { return function(arguments...); });
            const std::string got = outcome([&] { return sensitivities(arguments..., written); });
            ASSERT_EQ(got, expected) << name << " call " << i;
            const bool refused = expected.find(' ') != std::string::npos;
            for (std::size_t k = 0; k < count; ++k) {
                ASSERT_EQ(partials[k] == unwritten, refused) << name << " call " << i << ": partial " << k;
            }
            ASSERT_EQ(partials[count], unwritten) << name << ": written past its " << count << " partials";
        };
        Case::draw(stream, check);
    }
}

TEST(Sensitivities, ValueRefusalsAndPartialCountsAreTheFunctions) {
#define KS_UNGUARDED false
#define KS_GUARD(condition, refusal) false
#define KS_LENGTHS_GUARD(condition, refusal) true
#define KS_SENSITIVITIES_value(area, name, guard)                                                  \
    expect_the_function<generated_calls::Case<decltype(&ks::area::name), &ks::area::name, guard>>( \
        #name, &ks::area::name, &ks::sensitivities::area::name);
#define KS_SENSITIVITIES_pair(area, name, guard)
#define KS_SENSITIVITIES_boolean(area, name, guard)
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...) \
    KS_SENSITIVITIES_##result(area, name, guard)
#include <ks/catalogue.def>
#undef KS_UNGUARDED
#undef KS_GUARD
#undef KS_LENGTHS_GUARD
}

}  // namespace
