#include <cmath>
#include <cstddef>
#include <ks/batch.hpp>
#include <ks/koristar.hpp>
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

// An entry against its scalar function on generated arguments, bit for bit; a NaN for a NaN, as
// the numerical contract says (where both operands of a multiplication are NaN, which one's sign
// the processor keeps depends on the order the compiler wrote them in).
template <typename... A, std::size_t... K>
void expect_scalar_bits(ks::batch::Entry entry, double (*scalar)(A...), Layout layout,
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
    for (std::size_t i = 0; i < calls; ++i) {
        expected[i] = scalar(std::get<K>(operands)[broadcast && K == 0 ? 0 : i * stride]...);
    }
    // The results over the first operand, where it is a double, as NumPy's out= may place them.
    std::vector<double> separate(calls * stride);
    char* out = reinterpret_cast<char*>(separate.data());
    if constexpr (std::is_same_v<std::tuple_element_t<0, std::tuple<A...>>, double>) {
        if (layout == Layout::result_over_first) out = reinterpret_cast<char*>(std::get<0>(operands).data());
    }
    entry(calls, inputs, steps, out, static_cast<std::ptrdiff_t>(stride * sizeof(double)));
    const double* results = reinterpret_cast<const double*>(out);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < calls; ++i) {
        const double result = results[i * stride];
        const bool same =
            bits(result) == bits(expected[i]) || (std::isnan(result) && std::isnan(expected[i]));
        if (!same && differ++ < 3) {
            ADD_FAILURE() << name << " element " << i << ": " << result << " != " << expected[i];
        }
    }
    EXPECT_EQ(differ, 0u) << name;
}

template <typename R, typename... A>
void check(const char* area, const char* name, R (*scalar)(A...)) {
    const ks::batch::Entry entry = ks::batch::find(area, name);
    if constexpr (std::is_same_v<R, double> &&
                  ((std::is_same_v<A, double> || std::is_same_v<A, int>) && ...)) {
        if (entry == nullptr) return;  // not written on its scalar type: the arrays loop over it
        for (Layout layout :
             {Layout::contiguous, Layout::strided, Layout::first_broadcast, Layout::result_over_first}) {
            expect_scalar_bits(entry, scalar, layout, name, std::index_sequence_for<A...>{});
        }
    } else {
        EXPECT_EQ(entry, nullptr) << name << ": only functions of numbers to a double have entries";
    }
}

}  // namespace

// Every entry, in whichever copy this processor runs (the tests run again with
// KORISTAR_CPU_FEATURES=baseline), gives its scalar function's bits in every layout.
TEST(Batch, EveryEntryGivesTheScalarBits) {
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...) check(#area, #name, &ks::area::name);
#include <ks/catalogue.def>
}

TEST(Batch, GuardedAndUnknownFunctionsHaveNoEntry) {
    EXPECT_EQ(ks::batch::find("equity", "ownership_fraction"), nullptr);  // refuses elements
    EXPECT_EQ(ks::batch::find("rates", "no_such_function"), nullptr);
    EXPECT_EQ(ks::batch::find("forwards", "compound_continuous"), nullptr);  // another area's name
    EXPECT_EQ(ks::batch::find(nullptr, "compound_continuous"), nullptr);
    EXPECT_EQ(ks::batch::find("rates", nullptr), nullptr);
    EXPECT_NE(ks::batch::find("rates", "compound_continuous"), nullptr);
    EXPECT_NE(ks::batch::find("rates", "compound_discrete"), nullptr);  // an int parameter
}
