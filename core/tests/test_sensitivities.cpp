/*
 * Checks sensitivities functions, which return a value and write its partial derivatives, against
 * the plain functions they accompany, and then batch entries against those sensitivities
 * functions. Both tests expand the same catalogue with different macros, so the result kind of a
 * catalogue entry decides at compile time which check it gets. The first test compares values,
 * refusals and the extent of the writes on generated calls. The second gathers accepted calls into
 * arrays, runs the batch entry once over them and compares bits, so it leans on the scalar results
 * that the first test covers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ks/batch.hpp>
#include <ks/koristar.hpp>
#include <ks/sensitivities.hpp>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "bits.hpp"
#include "generated_calls.hpp"

namespace {

constexpr int calls = 20000;
constexpr std::uint64_t unwritten = 0x7ff4dead0000beefULL;  // a NaN no computation makes

// A value's bits, or a refusal's message; every NaN alike, as the numerical contract says.
template <class Call>
std::string outcome(Call call) {
    // Digits for a value, "NaN" or the message: one string lets a single comparison cover value
    // against refusal too. Going through the bits keeps 0.0 and -0.0 apart, which == on doubles
    // would not.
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
    // The seed depends only on the length of the name, so a failing call index can be reproduced
    // on the next run.
    generated_calls::Stream stream{0x5e75 + std::strlen(name)};
    for (int i = 0; i < calls; ++i) {
        auto check = [&](const auto&... arguments) {
            const std::size_t count = (ks::sensitivities::partial_count(arguments) + ... + std::size_t{0});
            // One slot more than the partials, to catch a write past the end. The slots are kept
            // and compared as integers because a NaN never equals itself as a double.
            std::vector<std::uint64_t> partials(count + 1, unwritten);
            auto* written = reinterpret_cast<double*>(partials.data());
            const std::string expected = outcome([&] { return function(arguments...); });
            const std::string got = outcome([&] { return sensitivities(arguments..., written); });
            // An ASSERT here returns from the lambda only, so the loop goes on to draw the
            // remaining calls after a failure.
            ASSERT_EQ(got, expected) << name << " call " << i;
            // Digits and "NaN" hold no space, so a space marks a refusal. This needs every refusal
            // message to contain one; a one-word message would be taken for a value.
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
// The guard column of the catalogue becomes the bool that Case takes as its last argument: true
// only for a guard on lengths.
#define KS_UNGUARDED false
#define KS_GUARD(condition, refusal) false
#define KS_LENGTHS_GUARD(condition, refusal) true
#define KS_SENSITIVITIES_value(area, name, guard)                                                  \
    expect_the_function<generated_calls::Case<decltype(&ks::area::name), &ks::area::name, guard>>( \
        #name, &ks::area::name, &ks::sensitivities::area::name);
// Pairs and booleans expand to nothing, so this test passes over them.
#define KS_SENSITIVITIES_pair(area, name, guard)
#define KS_SENSITIVITIES_boolean(area, name, guard)
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...) \
    KS_SENSITIVITIES_##result(area, name, guard)
#include <ks/catalogue.def>
#undef KS_UNGUARDED
#undef KS_GUARD
#undef KS_LENGTHS_GUARD
#undef KS_SENSITIVITIES_value
#undef KS_SENSITIVITIES_pair
#undef KS_SENSITIVITIES_boolean
}

// A batch entry against its function, element by element, on generated calls it accepts: the same
// value and partial bits (a NaN for a NaN), the results in strided outputs. A function with a series
// has no entry.
template <typename F>
struct EntryCheck;

template <typename... A>
struct EntryCheck<double (*)(A...)> {
    template <double (*S)(A..., double*)>
    static void check(const char* area, const char* name) {
        // The discarded branch is not instantiated, which matters because run could not form a
        // std::vector of a reference type.
        if constexpr ((std::is_same_v<A, const std::vector<double>&> || ...)) {
            EXPECT_EQ(ks::batch::find_sensitivities(area, name), nullptr) << name;
        } else {
            run<S>(area, name, std::index_sequence_for<A...>{});
        }
    }

    template <double (*S)(A..., double*), std::size_t... K>
    static void run(const char* area, const char* name, std::index_sequence<K...>) {
        const ks::batch::SensitivitiesEntry entry = ks::batch::find_sensitivities(area, name);
        ASSERT_NE(entry, nullptr) << name;
        constexpr std::size_t n = 10003;
        // Only double parameters have a partial; an int has none. Parameters (double, double, int)
        // give count 2 and so three outputs, the value first.
        constexpr std::size_t count = ((std::is_same_v<A, double> ? 1 : 0) + ... + 0);
        generated_calls::Stream stream{0xba7c4 + sizeof...(A)};
        std::tuple<std::vector<A>...> operands;
        std::vector<std::vector<double>> expected(1 + count);
        for (std::size_t i = 0; i < n;) {
            // Braces make the draws happen left to right, in parameter order; in a parenthesised
            // call the order would be unspecified.
            std::tuple<A...> call{(std::is_same_v<A, int> ? A(stream.count()) : A(stream.real()))...};
            double partials[count];
            double value;
            try {
                value = S(std::get<K>(call)..., partials);
            } catch (const std::invalid_argument&) {
                // A refused call is drawn again without advancing i, so all n elements are
                // accepted ones and operands and expected stay aligned.
                continue;
            }
            (std::get<K>(operands).push_back(std::get<K>(call)), ...);
            expected[0].push_back(value);
            for (std::size_t j = 0; j < count; ++j) expected[1 + j].push_back(partials[j]);
            ++i;
        }
        // Taken only after the last push_back, since growth would move the arrays and leave these
        // pointers dangling.
        const char* inputs[] = {reinterpret_cast<const char*>(std::get<K>(operands).data())...};
        const std::ptrdiff_t steps[] = {static_cast<std::ptrdiff_t>(sizeof(A))...};
        std::vector<std::vector<double>> got(1 + count, std::vector<double>(2 * n));  // every other element
        std::vector<char*> outs;
        std::vector<std::ptrdiff_t> out_steps;
        for (auto& out : got) {
            outs.push_back(reinterpret_cast<char*>(out.data()));
            // Steps are in bytes: 16 for 8-byte doubles, so element i lands at index 2 * i of its
            // output.
            out_steps.push_back(2 * sizeof(double));
        }
        entry(n, inputs, steps, outs.data(), out_steps.data());
        for (std::size_t j = 0; j <= count; ++j) {
            for (std::size_t i = 0; i < n; ++i) {
                const double a = got[j][2 * i];
                const double b = expected[j][i];
                ASSERT_TRUE(bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)))
                    << name << " output " << j << " element " << i << ": " << a << " != " << b;
            }
        }
    }
};

TEST(Sensitivities, BatchEntriesGiveTheFunctionsBits) {
// The guard falls into the unused variadic part here, so the guard macros need no definition this
// time.
#define KS_SENSITIVITIES_value(area, name) \
    EntryCheck<decltype(&ks::area::name)>::check<&ks::sensitivities::area::name>(#area, #name);
#define KS_SENSITIVITIES_pair(area, name) EXPECT_EQ(ks::batch::find_sensitivities(#area, #name), nullptr);
#define KS_SENSITIVITIES_boolean(area, name) EXPECT_EQ(ks::batch::find_sensitivities(#area, #name), nullptr);
#define KS_FUNCTION(area, name, result, ...) KS_SENSITIVITIES_##result(area, name)
#include <ks/catalogue.def>
#undef KS_SENSITIVITIES_value
#undef KS_SENSITIVITIES_pair
#undef KS_SENSITIVITIES_boolean
    // A null or unknown name must yield a null entry, not a failure.
    EXPECT_EQ(ks::batch::find_sensitivities("rates", nullptr), nullptr);
    EXPECT_EQ(ks::batch::find_sensitivities("rates", "no_such_function"), nullptr);
}

}  // namespace
