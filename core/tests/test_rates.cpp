/*
 * Checks that rolling back, rolling forward at a negated rate or time, and continuous compounding
 * agree bit for bit, then pins edge cases of the conversions.
 */
#include <ks/rates.hpp>

#include <cmath>
#include <limits>
#include <type_traits>

#include "bits.hpp"

namespace rt = ks::rates;

// The compounding count is a plain 32-bit int.
static_assert(std::is_same_v<decltype(&rt::compound_discrete), double (*)(double, double, int, double)>);

TEST(RatesOrder, ExactIdentities) {
    for (const double rate : {0.05, -0.13, 400.0}) {
        const double back = rt::roll_back_cont(-3.5, rate, 0.75);
        EXPECT_SAME_BITS(rt::roll_forward_cont(-3.5, -rate, 0.75), back);
        EXPECT_SAME_BITS(rt::roll_forward_cont(-3.5, rate, -0.75), back);
        EXPECT_SAME_BITS(rt::compound_continuous(-3.5, rate, 0.75), rt::roll_forward_cont(-3.5, rate, 0.75));
    }
}

TEST(RatesOrder, ExactBits) {
    EXPECT_SAME_BITS(rt::compound_discrete(100.0, 0.05, 0, 2.0), 100.0);
    // The base is 1 - 18/12 = -0.5 and the exponent 12 * 0.25 = 3, so 100 * -0.125 gives -12.5.
    EXPECT_SAME_BITS(rt::compound_discrete(100.0, -18.0, 12, 0.25), -12.5);
    EXPECT_SAME_BITS(rt::compound_discrete(100.0, 0.05, std::numeric_limits<int>::min(), 0.0), 100.0);
    // 1 + 1e-17 rounds to 1, whose logarithm is 0. Switching to log1p, or to expm1 in the next
    // check, would return about 1e-17 and fail.
    EXPECT_SAME_BITS(rt::nominal_to_continuous(1e-17, 1.0), 0.0);
    EXPECT_SAME_BITS(rt::continuous_to_nominal(1e-17, 1.0), 0.0);
    EXPECT_SAME_BITS(rt::continuous_to_nominal(-0.05, 0.0), -0.0);
    EXPECT_SAME_BITS(rt::continuous_to_nominal(-1000.0, 1.0), -1.0);
}
