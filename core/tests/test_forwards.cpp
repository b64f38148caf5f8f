/*
 * Holds the forward prices to identities that must match bit for bit: with no dividend or no yield
 * they reduce to the plain forward, and a yield equal to the rate returns the spot.
 */
#include <ks/forwards.hpp>

#include <cmath>

#include "bits.hpp"

namespace fw = ks::forwards;

TEST(ForwardsOrder, ExactIdentities) {
    for (const double tau : {0.25, 1.0, -3.0, 40.0}) {
        EXPECT_SAME_BITS(fw::forward_price_with_div(57.3, 0.0, -0.031, tau), fw::forward_price_no_div(57.3, -0.031, tau));
        EXPECT_SAME_BITS(fw::forward_price_cont_yield(57.3, -0.031, 0.0, tau), fw::forward_price_no_div(57.3, -0.031, tau));
        EXPECT_SAME_BITS(fw::forward_price_cont_yield(57.3, 0.07, 0.07, tau), 57.3);
    }
    EXPECT_SAME_BITS(fw::forward_price_with_div(123.25, 3.5, 0.05, 0.0), 119.75);
    // exp(-1000) underflows to 0, which leaves -0.0; below, exp(710) overflows and 0 times
    // infinity is NaN.
    EXPECT_SAME_BITS(fw::forward_price_no_div(-100.0, -1000.0, 1.0), -0.0);
    EXPECT_TRUE(std::isnan(fw::forward_price_no_div(0.0, 10.0, 71.0)));
}
