#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ks/batch.hpp>
#include <ks/koristar.hpp>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bits.hpp"
#include "generated_calls.hpp"

namespace {

constexpr std::size_t calls = 100003;  // not a multiple of four: the last block is short

// How the operands lie in memory: NumPy hands the loops each of these.
enum class Layout { contiguous, strided, first_broadcast, result_over_first };

template <typename T>
T draw(generated_calls::Stream& stream) {
    if constexpr (std::is_same_v<T, int>)
        return stream.count();
    else
        return stream.real();
}

// The scalar function on one element: its result, or refused (the core's std::invalid_argument).
template <typename... A>
bool scalar_result(double (*scalar)(A...), double& result, A... arguments) {
    try {
        result = scalar(arguments...);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

bool same_bits(double a, double b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); }

// A function's entries against its scalar function on generated arguments, bit for bit; a NaN for
// a NaN, as the numerical contract says (where both operands of a multiplication are NaN, which
// one's sign the processor keeps depends on the order the compiler wrote them in). The generated
// arguments hold refused elements of every guarded function (zeros, among the special values):
// the guard entry finds each, the checked entry writes nothing where one is, and the formula
// alone gives the scalar bits on every accepted element.
template <typename... A, std::size_t... K>
void expect_scalar_bits(const ks::batch::Batch& batch, double (*scalar)(A...), Layout layout,
                        const std::string& name, std::index_sequence<K...>) {
    constexpr std::size_t arity = sizeof...(A);
    generated_calls::Stream stream{0x5eed + arity};
    const std::size_t stride = layout == Layout::strided ? 3 : 1;  // in elements
    std::tuple<std::vector<A>...> operands{std::vector<A>(calls * stride)...};
    for (std::size_t i = 0; i < calls; ++i) {
        ((std::get<K>(operands)[i * stride] = draw<A>(stream)), ...);
    }
    const bool broadcast = layout == Layout::first_broadcast;
    const char* inputs[] = {reinterpret_cast<const char*>(std::get<K>(operands).data())...};
    const std::ptrdiff_t steps[] = {
        static_cast<std::ptrdiff_t>(broadcast && K == 0 ? 0 : stride * sizeof(A))...};
    std::vector<double> expected(calls);
    std::vector<unsigned char> accepted(calls);
    std::size_t first_refused = calls;
    for (std::size_t i = 0; i < calls; ++i) {
        accepted[i] = scalar_result(scalar, expected[i], std::get<K>(operands)[broadcast && K == 0 ? 0 : i * stride]...);
        if (!accepted[i] && first_refused == calls) first_refused = i;
    }
    EXPECT_EQ(batch.guard != nullptr, batch.refusal != nullptr) << name;
    if (first_refused != calls) {
        EXPECT_NE(batch.guard, nullptr) << name << ": refuses without a guard";
    }
    if (batch.guard != nullptr) {
        std::vector<unsigned char> flags(calls * 2, 7);  // a step of two bytes: every other byte untouched
        EXPECT_EQ(batch.guard(calls, inputs, steps, flags.data(), 2), first_refused) << name;
        EXPECT_EQ(batch.guard(calls, inputs, steps, nullptr, 0), first_refused) << name;
        std::size_t differ = 0;
        for (std::size_t i = 0; i < calls; ++i) {
            differ += flags[2 * i] != accepted[i] || flags[2 * i + 1] != 7;
        }
        EXPECT_EQ(differ, 0u) << name << ": the guard's flags are the scalar function's refusals";
    }
    // The results over the first operand, where it is a double, as NumPy's out= may place them.
    std::vector<double> separate(calls * stride, -0.0);
    char* out = reinterpret_cast<char*>(separate.data());
    if constexpr (std::is_same_v<std::tuple_element_t<0, std::tuple<A...>>, double>) {
        if (layout == Layout::result_over_first) out = reinterpret_cast<char*>(std::get<0>(operands).data());
    }
    const auto out_step = static_cast<std::ptrdiff_t>(stride * sizeof(double));
    const std::vector<char> before(out, out + calls * stride * sizeof(double));
    EXPECT_EQ(batch.values(calls, inputs, steps, out, out_step), first_refused) << name;
    if (first_refused != calls) {
        EXPECT_TRUE(std::equal(before.begin(), before.end(), out)) << name << ": a refused call wrote";
        EXPECT_EQ(batch.formula(calls, inputs, steps, out, out_step), calls) << name;
    }
    const double* results = reinterpret_cast<const double*>(out);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < calls; ++i) {
        if (accepted[i] && !same_bits(results[i * stride], expected[i]) && differ++ < 3) {
            ADD_FAILURE() << name << " element " << i << ": " << results[i * stride] << " != " << expected[i];
        }
    }
    EXPECT_EQ(differ, 0u) << name;
}

// One refused element among accepted ones, at the start, the middle and near the end: the checked
// entries return its index and leave every output as it was.
template <typename... A, std::size_t... K>
void expect_refused_at(const ks::batch::Batch& batch, double (*scalar)(A...), const std::string& name,
                       std::index_sequence<K...>) {
    generated_calls::Stream stream{0xbad + sizeof...(A)};
    std::tuple<A...> refused{}, accepted{};
    bool found_refused = false, found_accepted = false;
    for (int draw_count = 0; draw_count < 100000 && !(found_refused && found_accepted); ++draw_count) {
        std::tuple<A...> call{draw<A>(stream)...};
        double result;
        const bool ok = scalar_result(scalar, result, std::get<K>(call)...);
        if (ok && !found_accepted) accepted = call, found_accepted = true;
        if (!ok && !found_refused) refused = call, found_refused = true;
    }
    ASSERT_TRUE(found_refused && found_accepted) << name;
    for (const std::size_t at : {std::size_t{0}, calls / 2, calls - 3}) {
        std::tuple<std::vector<A>...> operands{std::vector<A>(calls, std::get<K>(accepted))...};
        ((std::get<K>(operands)[at] = std::get<K>(refused)), ...);
        const char* inputs[] = {reinterpret_cast<const char*>(std::get<K>(operands).data())...};
        const std::ptrdiff_t steps[] = {static_cast<std::ptrdiff_t>(sizeof(A))...};
        std::vector<double> value(calls, 1.5), partials[sizeof...(A)];
        EXPECT_EQ(batch.values(calls, inputs, steps, reinterpret_cast<char*>(value.data()), sizeof(double)), at)
            << name;
        if (batch.sensitivities != nullptr) {
            char* outs[1 + sizeof...(A)];
            std::ptrdiff_t out_steps[1 + sizeof...(A)];
            outs[0] = reinterpret_cast<char*>(value.data());
            out_steps[0] = sizeof(double);
            for (std::size_t j = 0; j < sizeof...(A); ++j) {
                partials[j].assign(calls, 1.5);
                outs[1 + j] = reinterpret_cast<char*>(partials[j].data());
                out_steps[1 + j] = sizeof(double);
            }
            EXPECT_EQ(batch.sensitivities(calls, inputs, steps, outs, out_steps), at) << name;
        }
        std::size_t written = 0;
        for (std::size_t i = 0; i < calls; ++i) {
            written += value[i] != 1.5;
            for (const auto& partial : partials) {
                written += !partial.empty() && partial[i] != 1.5;
            }
        }
        EXPECT_EQ(written, 0u) << name << ": refused at " << at;
    }
}

template <typename R, typename... A>
void check(const char* area, const char* name, R (*scalar)(A...)) {
    const ks::batch::Batch batch = ks::batch::find_batch(area, name);
    EXPECT_EQ(batch.values, ks::batch::find(area, name));
    EXPECT_EQ(batch.sensitivities, ks::batch::find_sensitivities(area, name));
    if constexpr (std::is_same_v<R, double> &&
                  ((std::is_same_v<A, double> || std::is_same_v<A, int>) && ...)) {
        if (batch.values == nullptr) return;  // not written on its scalar type: the arrays loop over it
        EXPECT_NE(batch.formula, nullptr) << name;
        for (Layout layout :
             {Layout::contiguous, Layout::strided, Layout::first_broadcast, Layout::result_over_first}) {
            expect_scalar_bits(batch, scalar, layout, name, std::index_sequence_for<A...>{});
        }
        if (batch.guard != nullptr) {
            expect_refused_at(batch, scalar, name, std::index_sequence_for<A...>{});
        }
    } else {
        EXPECT_EQ(batch.values, nullptr) << name << ": only functions of numbers to a double have entries";
    }
}

}  // namespace

// Every entry, in whichever copy this processor runs (the tests run again with
// KORISTAR_CPU_FEATURES=baseline), gives its scalar function's bits in every layout.
TEST(Batch, EveryEntryGivesTheScalarBits) {
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...) check(#area, #name, &ks::area::name);
#include <ks/catalogue.def>
}

TEST(Batch, GuardedFunctionsHaveEntriesAndUnknownOnesNone) {
    const ks::batch::Batch guarded = ks::batch::find_batch("equity", "ownership_fraction");
    EXPECT_NE(guarded.values, nullptr);
    EXPECT_NE(guarded.guard, nullptr);
    EXPECT_STREQ(guarded.refusal, "shares_outstanding must be > 0");
    const ks::batch::Batch unguarded = ks::batch::find_batch("rates", "compound_continuous");
    EXPECT_EQ(unguarded.guard, nullptr);
    EXPECT_EQ(unguarded.refusal, nullptr);
    const ks::batch::Batch series = ks::batch::find_batch("equity", "index_value_line_geo");
    EXPECT_EQ(series.values, nullptr);  // a series, and a guard no element mask can keep away
    EXPECT_EQ(series.guard, nullptr);
    EXPECT_EQ(ks::batch::find_batch(nullptr, "market_cap").values, nullptr);
    EXPECT_EQ(ks::batch::find("rates", "no_such_function"), nullptr);
    EXPECT_EQ(ks::batch::find("forwards", "compound_continuous"), nullptr);  // another area's name
    EXPECT_EQ(ks::batch::find(nullptr, "compound_continuous"), nullptr);
    EXPECT_EQ(ks::batch::find("rates", nullptr), nullptr);
    EXPECT_NE(ks::batch::find("rates", "compound_continuous"), nullptr);
    EXPECT_NE(ks::batch::find("rates", "compound_discrete"), nullptr);  // an int parameter
}
