// The C entry points give the C++ functions' results, and their refusals as codes and messages;
// those over arrays give the scalar entry points' results element by element, or the first
// refused element's index with nothing written.
#include <gtest/gtest.h>
#include <ks/c_api.h>
#include <ks/catalogue.hpp>
#include <ks/equity.hpp>
#include <ks/options.hpp>
#include <ks/rates.hpp>
#include <ks/refusals.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bits.hpp"
#include "generated_calls.hpp"
// KS_EACH and KS_ANY over a row's parameters, as c_api.cpp picks the rows that have array entries.
#include "../src/parameter_lists.hpp"

namespace {

TEST(CApi, ResultsAreTheCppFunctionsBits) {
    double value = 0.0;
    ASSERT_EQ(ks_rates_compound_discrete(100.0, 0.05, 12, 2.5, &value, nullptr), KS_OK);
    EXPECT_SAME_BITS(value, ks::rates::compound_discrete(100.0, 0.05, 12, 2.5));
    ASSERT_EQ(ks_equity_return_simple(-0.0, 3.0, &value, nullptr), KS_OK);
    EXPECT_SAME_BITS(value, ks::equity::return_simple(-0.0, 3.0));

    const std::vector<double> now{1.1, 0.9, 1.3}, prev{1.0, 1.0, 1.0};
    ASSERT_EQ(ks_equity_index_value_line_geo(100.0, now.data(), now.size(), prev.data(), prev.size(), &value, nullptr),
              KS_OK);
    EXPECT_SAME_BITS(value, ks::equity::index_value_line_geo(100.0, now, prev));
    ASSERT_EQ(ks_equity_ddm_infinite(nullptr, 0, 0.05, &value, nullptr), KS_OK);  // an empty series
    EXPECT_SAME_BITS(value, 0.0);

    double up = 0.0, down = 0.0;
    ASSERT_EQ(ks_options_payoff_binomial_call(120.0, 80.0, 100.0, &up, &down, nullptr), KS_OK);
    EXPECT_EQ(std::make_pair(up, down), ks::options::payoff_binomial_call(120.0, 80.0, 100.0));

    int holds = -1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ASSERT_EQ(ks_options_check_put_call_parity(10.0, 15.0, 100.0, 105.0, 0.0, 1.0, 0.0, nan, 1e-8, &holds, nullptr),
              KS_OK);
    EXPECT_EQ(holds, 1);
}

TEST(CApi, ARefusalIsACodeAndTheCoresMessageOfStaticStorage) {
    double value = 42.0;
    const char* refusal = nullptr;
    EXPECT_EQ(ks_equity_ddm_gordon_growth(2.0, 0.05, 0.05, &value, &refusal), KS_REFUSED);
    EXPECT_EQ(value, 42.0);  // nothing written
    EXPECT_STREQ(refusal, ks::refusals::growth_not_below_rate);

    const double one[] = {1.0};
    EXPECT_EQ(ks_equity_index_value_line_arith(1.0, one, 1, nullptr, 0, &value, &refusal), KS_REFUSED);
    EXPECT_STREQ(refusal, ks::refusals::series_lengths_differ);
    EXPECT_EQ(ks_equity_ownership_fraction(1.0, 0.0, &value, nullptr), KS_REFUSED);  // refusal may be null
}

// A length no array can have is refused before the pointer is read, with one status in every
// build (libstdc++ throws length_error past its max_size, libc++ bad_alloc, and past
// PTRDIFF_MAX bytes `values + length` wraps).
TEST(CApi, AnImpossibleLengthIsOutOfMemoryAndNothingIsRead) {
    const double one[] = {1.0};
    const std::size_t lengths[] = {std::size_t{1} << 60, std::size_t{1} << 61, std::size_t{1} << 62,
                                   std::numeric_limits<std::size_t>::max()};
    for (const std::size_t length : lengths) {
        double value = 42.0;
        EXPECT_EQ(ks_equity_index_price_weighted(one, length, 2.0, &value, nullptr), KS_OUT_OF_MEMORY);
        EXPECT_EQ(value, 42.0);
        EXPECT_EQ(ks_equity_index_value_line_geo(1.0, one, 1, one, length, &value, nullptr), KS_OUT_OF_MEMORY);
    }
}

// --- Many elements in one call --------------------------------------------------------------------

constexpr double untouched = -7.25;  // what every buffer holds where no element of a call lies

bool same_bits(double a, double b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); }

std::size_t magnitude(std::ptrdiff_t stride) {
    return stride < 0 ? static_cast<std::size_t>(-stride) : static_cast<std::size_t>(stride);
}

// n elements of one operand `stride` apart in a buffer of their own, element 0 at the buffer's far
// end for a negative stride (the pointer a call takes is element 0's), the rest `untouched`.
template <class T>
struct Laid {
    std::vector<T> storage;
    std::ptrdiff_t stride;
    std::ptrdiff_t first;

    Laid(std::size_t n, std::ptrdiff_t stride_, T fill)
        : storage(n == 0 ? 1 : (n - 1) * magnitude(stride_) + 1, fill),
          stride(stride_),
          first(stride_ < 0 ? static_cast<std::ptrdiff_t>(storage.size()) - 1 : 0) {}
    T* at() { return storage.data() + first; }
    std::size_t slot(std::size_t i) const { return static_cast<std::size_t>(first + static_cast<std::ptrdiff_t>(i) * stride); }
    T& operator[](std::size_t i) { return storage[slot(i)]; }
};

// The strides of a call: input k's, the outputs', and whether the value goes over the first
// input's own elements (its stride, then).
struct Layout {
    const char* name;
    std::ptrdiff_t (*input)(std::size_t k);
    std::ptrdiff_t output;
    bool over_first;
};

const Layout layouts[] = {
    {"contiguous", [](std::size_t) -> std::ptrdiff_t { return 1; }, 1, false},
    {"strided", [](std::size_t k) { return static_cast<std::ptrdiff_t>(k) + 2; }, 3, false},
    {"negative strides", [](std::size_t k) { return -static_cast<std::ptrdiff_t>(k) - 1; }, -2, false},
    {"first input broadcast", [](std::size_t k) -> std::ptrdiff_t { return k == 0 ? 0 : 1; }, 1, false},
    {"every input broadcast", [](std::size_t) -> std::ptrdiff_t { return 0; }, 1, false},
    {"value over the first input", [](std::size_t) -> std::ptrdiff_t { return 1; }, 1, true},
    {"value over the first input, reversed", [](std::size_t) -> std::ptrdiff_t { return -1; }, -1, true},
};

// What a call gave: its status and the refusal it reported.
struct Outcome {
    int status;
    std::size_t index;
    const char* refusal;
};

// One row that has entry points over arrays: its C++ function (whose parameter types are the C
// ones), its scalar entry points and its array ones.
template <class Signature, Signature F, auto scalar, auto array, auto scalar_sensitivities, auto array_sensitivities>
struct ArrayRow;

template <class... A, double (*F)(A...), auto scalar, auto array, auto scalar_sensitivities, auto array_sensitivities>
struct ArrayRow<double (*)(A...), F, scalar, array, scalar_sensitivities, array_sensitivities> {
    static constexpr std::size_t partials = (std::size_t{0} + ... + (std::is_same_v<A, double> ? 1 : 0));
    static constexpr std::size_t outputs = 1 + partials;
    using Columns = std::tuple<std::vector<A>...>;
    using Arguments = std::tuple<A...>;
    using Call = generated_calls::Case<double (*)(A...), F, false>;

    // The scalar entry point on one element: its status, the value then the partials, its refusal.
    template <class... E>
    static int scalar_of(bool sensitivities, std::array<double, outputs>& results, const char*& refusal,
                         const E&... arguments) {
        return sensitivities ? scalar_sensitivities(arguments..., results.data(), results.data() + 1, &refusal)
                             : scalar(arguments..., results.data(), &refusal);
    }

    // n generated elements that the scalar entry point accepts, and the first generated one it
    // refuses (`refused`, where the row refuses any).
    static Columns accepted_columns(std::size_t n, std::tuple<A...>& refused, bool& has_refused) {
        Columns columns;
        has_refused = false;
        generated_calls::Stream stream{0xa77a + sizeof...(A) + n};
        std::size_t kept = 0;
        auto sink = [&](const auto&... arguments) {
            std::array<double, outputs> results;
            const char* refusal = nullptr;
            const int status = scalar_of(false, results, refusal, arguments...);
            if (status == KS_OK && kept < n) {
                keep(columns, std::index_sequence_for<A...>{}, arguments...);
                ++kept;
            } else if (status == KS_REFUSED && !has_refused) {
                refused = std::tuple<A...>{arguments...};
                has_refused = true;
            }
        };
        for (int draw = 0; draw < 200000 && (kept < n || !has_refused); ++draw) {
            Call::draw(stream, sink);
        }
        EXPECT_EQ(kept, n);
        return columns;
    }

    static void place(Columns& columns, std::size_t at, const Arguments& arguments) {
        place(columns, at, arguments, std::index_sequence_for<A...>{});
    }
    template <std::size_t... K>
    static void place(Columns& columns, std::size_t at, const Arguments& arguments, std::index_sequence<K...>) {
        ((std::get<K>(columns)[at] = std::get<K>(arguments)), ...);
    }

    template <std::size_t... K, class... E>
    static void keep(Columns& columns, std::index_sequence<K...>, const E&... arguments) {
        (std::get<K>(columns).push_back(arguments), ...);
    }

    // The columns' first n elements laid out as `layout` says, through the array entry point (or
    // its sensitivities), against the scalar entry point on each element as laid out: where every
    // element is accepted, each output element has its bits and nothing else is written; else
    // KS_REFUSED, the first refused element's index and message, and every buffer as it was.
    static Outcome check(const std::string& name, const Columns& columns, std::size_t n, const Layout& layout,
                         bool sensitivities) {
        return check(name + " (" + layout.name + (sensitivities ? ", sensitivities)" : ")"), columns, n, layout,
                     sensitivities, std::index_sequence_for<A...>{});
    }

    template <std::size_t... K>
    static Outcome check(const std::string& name, const Columns& columns, std::size_t n, const Layout& layout,
                         bool sensitivities, std::index_sequence<K...>) {
        using First = std::tuple_element_t<0, std::tuple<A...>>;
        if (layout.over_first && !std::is_same_v<First, double>) return {KS_OK, 0, nullptr};
        std::tuple<Laid<A>...> inputs{Laid<A>(n, layout.input(K), static_cast<A>(untouched))...};
        for (std::size_t i = 0; i < n; ++i) {
            ((std::get<K>(inputs)[i] = std::get<K>(columns)[i]), ...);
        }
        std::size_t first_refused = n;
        const char* message = nullptr;
        std::vector<std::array<double, outputs>> expected(n);
        for (std::size_t i = 0; i < n; ++i) {
            const char* refusal = nullptr;
            const int status = scalar_of(sensitivities, expected[i], refusal, std::get<K>(inputs)[i]...);
            if (status == KS_REFUSED && first_refused == n) {
                first_refused = i;
                message = refusal;
            }
            EXPECT_TRUE(status == KS_OK || status == KS_REFUSED) << name;
        }
        // The value, then the partials: each in a buffer of its own, the value over the first input's.
        std::vector<Laid<double>> own;
        own.reserve(outputs);
        std::array<Laid<double>*, outputs> out{};
        for (std::size_t j = 0; j < outputs; ++j) {
            if (j == 0 && layout.over_first) {
                if constexpr (std::is_same_v<First, double>) out[0] = &std::get<0>(inputs);
            } else {
                out[j] = &own.emplace_back(n, layout.output, untouched);
            }
        }
        const std::tuple<std::vector<A>...> inputs_before{std::get<K>(inputs).storage...};
        std::vector<std::vector<double>> before;
        for (Laid<double>* o : out) before.push_back(o->storage);

        Outcome outcome{-1, 12345, "unwritten"};
        const auto arguments = std::tuple_cat(std::make_tuple(n),
                                              std::make_tuple(static_cast<const A*>(std::get<K>(inputs).at()),
                                                              std::get<K>(inputs).stride)...);
        if (sensitivities) {
            double* partial_at[partials + 1];
            std::ptrdiff_t partial_strides[partials + 1];
            for (std::size_t j = 0; j < partials; ++j) {
                partial_at[j] = out[1 + j]->at();
                partial_strides[j] = out[1 + j]->stride;
            }
            outcome.status = std::apply(array_sensitivities,
                                        std::tuple_cat(arguments, std::make_tuple(out[0]->at(), out[0]->stride,
                                                                                  static_cast<double* const*>(partial_at),
                                                                                  static_cast<const std::ptrdiff_t*>(partial_strides),
                                                                                  &outcome.index, &outcome.refusal)));
        } else {
            outcome.status = std::apply(array, std::tuple_cat(arguments, std::make_tuple(out[0]->at(), out[0]->stride,
                                                                                         &outcome.index, &outcome.refusal)));
        }

        if (first_refused != n) {
            EXPECT_EQ(outcome.status, KS_REFUSED) << name;
            EXPECT_EQ(outcome.index, first_refused) << name;
            EXPECT_STREQ(outcome.refusal, message) << name;
            for (std::size_t j = 0; j < outputs; ++j) {
                EXPECT_EQ(std::memcmp(out[j]->storage.data(), before[j].data(), before[j].size() * sizeof(double)), 0)
                    << name << ": output " << j << " written by a refused call";
            }
        } else {
            EXPECT_EQ(outcome.status, KS_OK) << name;
            EXPECT_EQ(outcome.index, 12345u) << name;  // both written only where an element is refused
            EXPECT_STREQ(outcome.refusal, "unwritten") << name;
            std::size_t differ = 0;
            for (std::size_t j = 0; j < outputs; ++j) {
                std::vector<double> want = before[j];
                for (std::size_t i = 0; i < n && (j == 0 || sensitivities); ++i) want[out[j]->slot(i)] = expected[i][j];
                for (std::size_t e = 0; e < want.size(); ++e) {
                    if (!same_bits(out[j]->storage[e], want[e]) && differ++ < 3) {
                        ADD_FAILURE() << name << " output " << j << " at " << e << ": " << out[j]->storage[e]
                                      << " != " << want[e];
                    }
                }
            }
            EXPECT_EQ(differ, 0u) << name;
        }
        // Every input as it was, but the one the value went over.
        const bool inputs_kept = (((layout.over_first && K == 0) ||
                                   std::memcmp(std::get<K>(inputs_before).data(), std::get<K>(inputs).storage.data(),
                                               std::get<K>(inputs_before).size() * sizeof(A)) == 0) &&
                                  ...);
        EXPECT_TRUE(inputs_kept) << name << ": an input was written";
        return outcome;
    }

    // Every pointer the call reads or writes null in turn, where n > 0: KS_NULL_POINTER, nothing
    // written; with n = 0, every pointer null: KS_OK, nothing read or written.
    static void check_null_pointers(const std::string& name) {
        check_null_pointers(name, std::index_sequence_for<A...>{});
    }

    template <std::size_t... K>
    static void check_null_pointers(const std::string& name, std::index_sequence<K...>) {
        constexpr std::size_t n = 5;
        std::tuple<std::array<A, n>...> inputs{};
        std::array<std::array<double, n>, outputs> out{};
        for (auto& o : out) o.fill(untouched);
        double* partial_at[partials + 1];
        std::ptrdiff_t partial_strides[partials + 1];
        for (std::size_t j = 0; j < partials; ++j) {
            partial_at[j] = out[1 + j].data();
            partial_strides[j] = 1;
        }
        const auto full = std::make_tuple(std::make_tuple(static_cast<const A*>(std::get<K>(inputs).data()),
                                                          std::ptrdiff_t{1})...);
        auto values_call = [&](std::size_t count, auto in, double* result) {
            std::size_t index = 12345;
            const int status = std::apply(array, std::tuple_cat(std::make_tuple(count), std::apply([](auto... p) {
                                                                    return std::tuple_cat(p...);
                                                                }, in),
                                                                std::make_tuple(result, std::ptrdiff_t{1}, &index,
                                                                                static_cast<const char**>(nullptr))));
            EXPECT_EQ(index, 12345u) << name;
            return status;
        };
        auto sensitivities_call = [&](std::size_t count, auto in, double* value, double* const* p,
                                      const std::ptrdiff_t* strides) {
            return std::apply(array_sensitivities,
                              std::tuple_cat(std::make_tuple(count), std::apply([](auto... q) { return std::tuple_cat(q...); }, in),
                                             std::make_tuple(value, std::ptrdiff_t{1}, p, strides,
                                                             static_cast<std::size_t*>(nullptr),
                                                             static_cast<const char**>(nullptr))));
        };
        // Input k null.
        auto null_input = [&](auto k) {
            auto in = full;
            std::get<0>(std::get<decltype(k)::value>(in)) = nullptr;
            EXPECT_EQ(values_call(n, in, out[0].data()), KS_NULL_POINTER) << name << " input " << k;
            EXPECT_EQ(sensitivities_call(n, in, out[0].data(), partial_at, partial_strides), KS_NULL_POINTER)
                << name << " input " << k;
            EXPECT_EQ(values_call(0, in, out[0].data()), KS_OK) << name;
        };
        (null_input(std::integral_constant<std::size_t, K>{}), ...);
        EXPECT_EQ(values_call(n, full, nullptr), KS_NULL_POINTER) << name;
        EXPECT_EQ(sensitivities_call(n, full, nullptr, partial_at, partial_strides), KS_NULL_POINTER) << name;
        EXPECT_EQ(sensitivities_call(n, full, out[0].data(), nullptr, partial_strides), KS_NULL_POINTER) << name;
        EXPECT_EQ(sensitivities_call(n, full, out[0].data(), partial_at, nullptr), KS_NULL_POINTER) << name;
        for (std::size_t j = 0; j < partials; ++j) {
            double* const kept = partial_at[j];
            partial_at[j] = nullptr;
            EXPECT_EQ(sensitivities_call(n, full, out[0].data(), partial_at, partial_strides), KS_NULL_POINTER)
                << name << " partial " << j;
            partial_at[j] = kept;
        }
        for (const auto& o : out) {
            for (const double v : o) EXPECT_SAME_BITS(v, untouched) << name << ": written before a null was found";
        }
        // n = 0: nothing is read, every pointer may be null.
        auto nothing = std::make_tuple(std::make_tuple(static_cast<const A*>(nullptr), std::ptrdiff_t{1})...);
        EXPECT_EQ(values_call(0, nothing, nullptr), KS_OK) << name;
        EXPECT_EQ(sensitivities_call(0, nothing, nullptr, nullptr, nullptr), KS_OK) << name;
    }
};

const ks::catalogue::Function& catalogued(const char* name) {
    for (const ks::catalogue::Function& function : ks::catalogue::functions) {
        if (std::strcmp(function.name, name) == 0) return function;
    }
    throw std::logic_error(name);
}

// visit(name, ArrayRow<...>{}) for every row that has entry points over arrays: a value result and
// no series, as c_api.cpp defines them.
template <class Visit>
void each_array_row(Visit&& visit) {
#define KS_ARRAY_SERIES(kind, name) KS_ARRAY_SERIES_##kind
#define KS_ARRAY_SERIES_value 0
#define KS_ARRAY_SERIES_integer 0
#define KS_ARRAY_SERIES_series 1
#define KS_ARRAY_ROW_WHEN(series) KS_ARRAY_ROW_WHEN_(series)
#define KS_ARRAY_ROW_WHEN_(series) KS_ARRAY_ROW_WHEN_##series
#define KS_ARRAY_ROW_WHEN_1(area, name)
#define KS_ARRAY_ROW_WHEN_0(area, name)                                                                         \
    visit(#name, ArrayRow<decltype(&ks::area::name), &ks::area::name, &ks_##area##_##name, &ks_##area##_##name##_array, \
                          &ks_##area##_##name##_sensitivities, &ks_##area##_##name##_sensitivities_array>{});
#define KS_ARRAY_ROW_value(area, name, ...) KS_ARRAY_ROW_WHEN(KS_ANY(KS_ARRAY_SERIES, __VA_ARGS__))(area, name)
#define KS_ARRAY_ROW_pair(area, name, ...)
#define KS_ARRAY_ROW_boolean(area, name, ...)
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...) KS_ARRAY_ROW_##result(area, name, __VA_ARGS__)
#include <ks/catalogue.def>
}

constexpr std::size_t elements = 1003;  // not a multiple of four: the last block of lanes is short

// In whichever copy this processor runs (the tests run again with KORISTAR_CPU_FEATURES=baseline).
TEST(CApiArrays, EveryElementHasTheScalarEntryPointsBitsInEveryLayout) {
    each_array_row([](const char* name, auto row) {
        using Row = decltype(row);
        typename Row::Arguments refused;
        bool has_refused = false;
        const typename Row::Columns columns = Row::accepted_columns(elements, refused, has_refused);
        for (const Layout& layout : layouts) {
            for (const bool sensitivities : {false, true}) {
                for (const std::size_t n : {elements, std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
                    Row::check(name, columns, n, layout, sensitivities);
                }
            }
        }
    });
}

// One refused element, alone or before another: wherever it stands, the call returns its index
// and the core's message (both reports may be null) and writes nothing to any output.
TEST(CApiArrays, ARefusedElementAnywhereIsTheFirstIndexAndNothingIsWritten) {
    each_array_row([](const char* name, auto row) {
        using Row = decltype(row);
        typename Row::Arguments refused;
        bool has_refused = false;
        const typename Row::Columns accepted = Row::accepted_columns(elements, refused, has_refused);
        EXPECT_EQ(has_refused, catalogued(name).guard.refusal != nullptr) << name;
        if (!has_refused) return;
        for (const std::size_t at : {std::size_t{0}, elements / 2, elements - 3}) {
            typename Row::Columns columns = accepted;
            Row::place(columns, at, refused);
            Row::place(columns, elements - 1, refused);  // a later one changes nothing
            for (const Layout& layout : {layouts[0], layouts[2], layouts[5], layouts[6]}) {
                for (const bool sensitivities : {false, true}) {
                    const Outcome outcome = Row::check(name, columns, elements, layout, sensitivities);
                    EXPECT_EQ(outcome.status, KS_REFUSED) << name;
                    EXPECT_EQ(outcome.index, at) << name;
                    EXPECT_STREQ(outcome.refusal, catalogued(name).guard.refusal) << name;
                }
            }
        }
    });
    // Both reports may be null.
    const double shares[] = {1.0, 2.0, 3.0}, outstanding[] = {4.0, 0.0, 5.0};
    double result[] = {untouched, untouched, untouched};
    EXPECT_EQ(ks_equity_ownership_fraction_array(3, shares, 1, outstanding, 1, result, 1, nullptr, nullptr), KS_REFUSED);
    std::size_t index = 0;
    EXPECT_EQ(ks_equity_ownership_fraction_array(3, shares, 1, outstanding, 1, result, 1, &index, nullptr), KS_REFUSED);
    EXPECT_EQ(index, 1u);
    for (const double v : result) EXPECT_SAME_BITS(v, untouched);
}

TEST(CApiArrays, ANullPointerIsRefusedBeforeAnythingIsReadAndNoElementsReadNothing) {
    each_array_row([](const char* name, auto row) { decltype(row)::check_null_pointers(name); });
}

// n and a stride whose elements no array in memory can hold (a span past PTRDIFF_MAX bytes) are
// refused before anything is read; one element takes no stride at all.
TEST(CApiArrays, AStrideNoArrayCanHaveIsOutOfMemoryAndNothingIsRead) {
    const double x[] = {2.0, 3.0};
    double result[] = {untouched, untouched};
    const std::ptrdiff_t past = PTRDIFF_MAX / static_cast<std::ptrdiff_t>(sizeof(double)) + 1;
    for (const std::ptrdiff_t stride : {past, -past, std::numeric_limits<std::ptrdiff_t>::min(),
                                        std::numeric_limits<std::ptrdiff_t>::max()}) {
        EXPECT_EQ(ks_equity_market_cap_array(2, x, stride, x, 1, result, 1, nullptr, nullptr), KS_OUT_OF_MEMORY);
        EXPECT_EQ(ks_equity_market_cap_array(2, x, 1, x, 1, result, stride, nullptr, nullptr), KS_OUT_OF_MEMORY);
        double* partials[] = {result, result};
        const std::ptrdiff_t strides[] = {1, stride};
        EXPECT_EQ(ks_equity_market_cap_sensitivities_array(2, x, 1, x, 1, result, 1, partials, strides, nullptr,
                                                           nullptr),
                  KS_OUT_OF_MEMORY);
        EXPECT_EQ(ks_equity_market_cap_array(1, x, stride, x, stride, result, stride, nullptr, nullptr), KS_OK);
        EXPECT_SAME_BITS(result[0], ks::equity::market_cap(2.0, 2.0));
        result[0] = untouched;
    }
    // Every input broadcast: the results alone bound n.
    EXPECT_EQ(ks_equity_market_cap_array(std::numeric_limits<std::size_t>::max(), x, 0, x, 0, result, 1, nullptr,
                                         nullptr),
              KS_OUT_OF_MEMORY);
    const int m[] = {12};
    EXPECT_EQ(ks_rates_compound_discrete_array(std::size_t{1} << 61, x, 0, x, 0, m, 0, x, 0, result, 1, nullptr,
                                               nullptr),
              KS_OUT_OF_MEMORY);
    for (const double v : result) EXPECT_SAME_BITS(v, untouched);
}

}  // namespace
