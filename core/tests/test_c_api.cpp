// The C entry points give the C++ functions' results, and their refusals as codes and messages.
#include <gtest/gtest.h>
#include <ks/c_api.h>
#include <ks/equity.hpp>
#include <ks/options.hpp>
#include <ks/rates.hpp>
#include <ks/refusals.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "bits.hpp"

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

}  // namespace
