/*
 * Pins the equity functions down to the message text of their refusals and the exact bits of their
 * results. Refused arguments must throw with a fixed message, while a NaN in the guarded argument
 * must pass the guard and come out as NaN. The remaining tests fix what empty series give and the
 * order of the floating-point operations, so an algebraically equal rewrite can fail them.
 */
#include <ks/equity.hpp>

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "bits.hpp"

namespace eq = ks::equity;

// Series are taken by const reference: no copy, and const vectors are accepted.
static_assert(std::is_same_v<decltype(&eq::index_cap_weighted),
                             double (*)(double, const std::vector<double>&, const std::vector<double>&, double)>);
static_assert(std::is_same_v<decltype(&eq::ddm_multi_period),
                             double (*)(const std::vector<double>&, double, double)>);

TEST(EquityGuards, ThrowInvalidArgumentWithFixedMessages) {
    EXPECT_EQ(invalid_argument_message([] { eq::ownership_fraction(1.0, 0.0); }), "shares_outstanding must be > 0");
    EXPECT_EQ(invalid_argument_message([] { eq::ownership_fraction(1.0, -5.0); }), "shares_outstanding must be > 0");
    // Negative zero compares equal to zero, so the guard refuses it as well.
    EXPECT_EQ(invalid_argument_message([] { eq::return_simple(1.0, -0.0); }), "Previous price must be nonzero");
    EXPECT_EQ(invalid_argument_message([] { eq::cost_of_equity(2.0, 55.0, 0.0); }), "S0 must be nonzero");
    EXPECT_EQ(invalid_argument_message([] { eq::ddm_gordon_growth(2.0, 0.1, 0.1); }), "g must be less than r");
    const std::vector<double> two{1.0, 2.0}, one{1.0};
    // The longer series comes first here and second in the next check, so a guard that tests only
    // one direction fails.
    EXPECT_EQ(invalid_argument_message([&] { eq::index_value_line_geo(1.0, two, one); }),
              "prices_now and prices_prev must have the same length");
    EXPECT_EQ(invalid_argument_message([&] { eq::index_value_line_arith(1.0, one, two); }),
              "prices_now and prices_prev must have the same length");
}

// Comparisons with NaN are false. A guard that refuses on x <= 0 lets NaN through, whereas one
// written as !(x > 0) would throw and fail here.
TEST(EquityGuards, NaNPassesThrough) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(eq::ownership_fraction(1.0, nan)));
    EXPECT_TRUE(std::isnan(eq::return_simple(1.0, nan)));
    EXPECT_TRUE(std::isnan(eq::cost_of_equity(2.0, 55.0, nan)));
    EXPECT_TRUE(std::isnan(eq::ddm_gordon_growth(2.0, nan, 0.05)));
}

TEST(EquitySeries, ConstAndEmptyVectors) {
    const std::vector<double> prices{10.0, 20.0, 30.0};
    const std::vector<double> none;
    EXPECT_SAME_BITS(eq::index_price_weighted(prices, 3.0), 20.0);
    // The empty sum is +0.0, and dividing it by -3.0 gives -0.0.
    EXPECT_SAME_BITS(eq::index_price_weighted(none, -3.0), -0.0);
    EXPECT_SAME_BITS(eq::index_value_line_geo(100.0, none, none), 100.0);
    EXPECT_TRUE(std::isnan(eq::index_value_line_arith(100.0, none, none)));
    EXPECT_SAME_BITS(eq::ddm_multi_period(none, 123.25, -1.0), 123.25);
    EXPECT_SAME_BITS(eq::ddm_infinite(none, 0.1), 0.0);
}

TEST(EquityOrder, ExactBits) {
    EXPECT_SAME_BITS(eq::return_simple(110.0, 100.0), 0.10000000000000009);
    // Summing from left to right loses the 1.0, since 1e16 + 1.0 rounds back to 1e16. In the next
    // check the large terms cancel first and the 1.0 survives, so reordered or compensated
    // summation would break one of the two.
    EXPECT_SAME_BITS(eq::index_price_weighted({1e16, 1.0, -1e16}, 1.0), 0.0);
    EXPECT_SAME_BITS(eq::index_price_weighted({1e16, -1e16, 1.0}, 1.0), 1.0);
    EXPECT_SAME_BITS(eq::index_cap_weighted(100.0, {110.0, 220.0}, {100.0, 200.0}, 0.0), 110.00000000000001);
    EXPECT_SAME_BITS(eq::index_value_line_geo(100.0, {-110.0}, {100.0}), -110.00000000000001);
    EXPECT_SAME_BITS(eq::ddm_single_period(2.0, 50.0, 0.1), 47.272727272727266);
    EXPECT_SAME_BITS(eq::cost_of_equity(2.0, 55.0, 50.0), 0.1399999999999999);
    EXPECT_SAME_BITS(eq::profit_with_costs(std::nan(""), 110.0, 0.0, 1.0, 2.0, 101.0), 11.0);
}
