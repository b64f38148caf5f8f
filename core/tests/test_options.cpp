/*
 * Checks the option functions on exact bits, on the order of the pair they return and on how they
 * treat NaN. A NaN yield passed to the parity check means that no yield is given, and the discrete
 * dividend then counts; a number, even 0.0, selects the yield relation instead.
 */
#include <ks/options.hpp>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "bits.hpp"

namespace op = ks::options;

static_assert(std::is_same_v<decltype(&op::payoff_binomial_call), std::pair<double, double> (*)(double, double, double)>);
static_assert(std::is_same_v<decltype(&op::check_put_call_parity),
                             bool (*)(double, double, double, double, double, double, double, double, double)>);

// The pair follows the argument order, not the size of the payoffs: swapping the two prices swaps
// the results.
TEST(OptionsPayoffPair, UpStateFirst) {
    const auto [up, down] = op::payoff_binomial_call(120.0, 90.0, 100.0);
    EXPECT_SAME_BITS(up, 20.0);
    EXPECT_SAME_BITS(down, 0.0);
    const auto swapped = op::payoff_binomial_call(90.0, 120.0, 100.0);
    EXPECT_SAME_BITS(swapped.first, 0.0);
    EXPECT_SAME_BITS(swapped.second, 20.0);
}

// Plain subtraction would give -0.0 in the first two checks and NaN in the last two. The payoff
// must be +0.0 in all four.
TEST(OptionsPayoffs, NeverNaNNeverNegativeZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_SAME_BITS(op::payoff_call(-0.0, 0.0), 0.0);
    EXPECT_SAME_BITS(op::payoff_put(0.0, -0.0), 0.0);
    EXPECT_SAME_BITS(op::payoff_call(nan, 1.0), 0.0);
    EXPECT_SAME_BITS(op::payoff_put(1.0, nan), 0.0);
}

TEST(OptionsOrder, ExactBits) {
    const double delta = op::hedge_ratio_binomial(20.0, 0.0, 120.0, 90.0);
    EXPECT_SAME_BITS(delta, 20.0 / 30.0);
    // The hedge ratio is 20 / 30, so the loan is 2/3 of the down price 90, which is 60 at a zero
    // rate.
    EXPECT_SAME_BITS(op::loan_binomial(20.0, 0.0, 120.0, 90.0, 0.0), 60.0);
    // pow(1 + r, 0) and pow(1, tau) are exactly 1, even for a NaN r or tau.
    EXPECT_SAME_BITS(op::price_binomial_one_period(100.0, delta, 57.0, std::nan(""), 0.0), delta * 100.0 - 57.0);
    EXPECT_SAME_BITS(op::profit_call(120.0, 100.0, 5.0, 0.05, 0.0), 15.0);
    // Both sides are -2: 3 - 5 on the left, and 100 - 100 less the dividend of 2 on the right.
    EXPECT_TRUE(op::check_put_call_parity(3.0, 5.0, 100.0, 100.0, 0.0, 1.0, 2.0,
                                          std::numeric_limits<double>::quiet_NaN(), 1e-8));
    // The gap is exactly 0.5, equal to the tolerance, and must be rejected, so the comparison is
    // strict.
    EXPECT_FALSE(op::check_put_call_parity(5.5, 5.0, 100.0, 100.0, 0.0, 1.0, 0.0,
                                           std::numeric_limits<double>::quiet_NaN(), 0.5));
}

// With a yield q the underlying is discounted at the yield: C - P = S e^(-q tau) - K e^(-r tau).
TEST(OptionsParity, YieldDiscountsTheUnderlying) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The call prices that satisfy each form are about 7.90 and 6.92. The second discounts the
    // underlying by r - q = 0.03 instead of q = 0.02, and its gap of about 0.98 is far above the
    // tolerance.
    const double textbook = 5.0 + 100.0 * std::exp(-0.02) - 100.0 * std::exp(-0.05);
    const double growth_form = 5.0 + 100.0 * std::exp(-0.03) - 100.0 * std::exp(-0.05);
    EXPECT_TRUE(op::check_put_call_parity(textbook, 5.0, 100.0, 100.0, 0.05, 1.0, 0.0, 0.02, 1e-8));
    EXPECT_FALSE(op::check_put_call_parity(growth_form, 5.0, 100.0, 100.0, 0.05, 1.0, 0.0, 0.02, 1e-8));
    // D is ignored once a yield is given.
    EXPECT_TRUE(op::check_put_call_parity(textbook, 5.0, 100.0, 100.0, 0.05, 1.0, nan, 0.02, 1e-8));
    // A yield of 0.0 is the zero-yield relation, as when q is left out.
    const double zero_yield = 105.0 - 100.0 * std::exp(-0.05);
    EXPECT_TRUE(op::check_put_call_parity(zero_yield, 5.0, 100.0, 100.0, 0.05, 1.0, 0.0, 0.0, 1e-8));
    EXPECT_TRUE(op::check_put_call_parity(zero_yield, 5.0, 100.0, 100.0, 0.05, 1.0, 0.0, nan, 1e-8));
    // Equal call and put prices miss the relation by about 4.88, so a zero yield must not switch
    // off the discounting of the strike.
    EXPECT_FALSE(op::check_put_call_parity(5.0, 5.0, 100.0, 100.0, 0.05, 1.0, 0.0, 0.0, 1e-8));
}
