#include "ks/equity.hpp"

#include "dual.hpp"
#include "elementary.hpp"
#include "formulas/equity.hpp"
#include "formulas/forwards.hpp"
#include "formulas/options.hpp"
#include "formulas/rates.hpp"
#include "guards.hpp"
#include "ks/refusals.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <vector>

namespace ks::equity {

namespace {

// One running sum from 0.0, strictly front to back: a pairwise or blocked sum
// would round differently.
double running_sum(const std::vector<double>& values) {
    double sum = 0.0;
    for (double value : values) {
        sum += value;
    }
    return sum;
}

// The Value Line indexes pair the two series entry by entry.
void require_same_length(const std::vector<double>& prices_now,
                         const std::vector<double>& prices_prev) {
    if (prices_now.size() != prices_prev.size()) {
        throw std::invalid_argument(refusals::series_lengths_differ);
    }
}

// Present value of the listed dividends, each discounted by a fresh pow(b, t):
// a running discount factor would round differently. The period counter is
// 64-bit so that no series length can overflow it. Where `discounts` is given,
// each pow(b, t) is kept there too, for the sensitivities.
double discounted_dividends(const std::vector<double>& dividends, double b, double* discounts = nullptr) {
    double value = 0.0;
    for (std::size_t t = 1; t <= dividends.size(); ++t) {
        const double discount = elementary::pow(b, static_cast<double>(t));
        if (discounts != nullptr) {
            discounts[t - 1] = discount;
        }
        value += dividends[t - 1] / discount;
    }
    return value;
}

// pow(prod(prices_now[i] / prices_prev[i]), 1 / n): the product itself, not a sum of logarithms;
// it may overflow for long series. No components: 1 / 0 is +inf and pow(1, +inf) is 1.
double geometric_relative(const std::vector<double>& prices_now, const std::vector<double>& prices_prev) {
    require_same_length(prices_now, prices_prev);
    double product = 1.0;
    for (std::size_t i = 0; i < prices_now.size(); ++i) {
        product *= prices_now[i] / prices_prev[i];
    }
    const double exponent = 1.0 / static_cast<double>(prices_now.size());
    return elementary::pow(product, exponent);
}

// The mean of prices_now[i] / prices_prev[i]; NaN, the mean of no relatives, for empty series.
double mean_relative(const std::vector<double>& prices_now, const std::vector<double>& prices_prev) {
    require_same_length(prices_now, prices_prev);
    const std::size_t n = prices_now.size();
    if (n == 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    std::vector<double> relatives(n);
    for (std::size_t i = 0; i < n; ++i) {
        relatives[i] = prices_now[i] / prices_prev[i];
    }
    return running_sum(relatives) / static_cast<double>(n);
}

// The arithmetic index from the mean of n relatives: the NaN itself where there are none.
double arith_index(double mean, double prev_index, std::size_t n) {
    return n == 0 ? mean : mean * prev_index;
}

// sum(caps_now) / (sum(caps_prev) + J), and that denominator.
double cap_ratio(const std::vector<double>& caps_now, const std::vector<double>& caps_prev, double J,
                 double& denominator) {
    denominator = running_sum(caps_prev) + J;
    return running_sum(caps_now) / denominator;
}

// The discounted terminal price, added after the dividends.
double with_terminal(double dividends_value, double ST, double b, std::size_t n) {
    return dividends_value + ST / elementary::pow(b, static_cast<double>(n));
}

}  // namespace

double market_cap(double shares_outstanding, double price) {
    return Formulas<double>::market_cap(shares_outstanding, price);
}

double ownership_fraction(double shares_owned, double shares_outstanding) {
    guards::require_accepted<guards::equity::ownership_fraction>(shares_owned, shares_outstanding);
    return Formulas<double>::ownership_fraction(shares_owned, shares_outstanding);
}

double return_simple(double Pt, double Pt_prev) {
    guards::require_accepted<guards::equity::return_simple>(Pt, Pt_prev);
    return Formulas<double>::return_simple(Pt, Pt_prev);
}

double index_price_weighted(const std::vector<double>& prices, double D) {
    return running_sum(prices) / D;
}

double index_cap_weighted(double prev_index, const std::vector<double>& caps_now,
                          const std::vector<double>& caps_prev, double J) {
    double denominator;
    return cap_ratio(caps_now, caps_prev, J, denominator) * prev_index;
}

double index_value_line_geo(double prev_index, const std::vector<double>& prices_now,
                            const std::vector<double>& prices_prev) {
    return geometric_relative(prices_now, prices_prev) * prev_index;
}

double index_value_line_arith(double prev_index, const std::vector<double>& prices_now,
                              const std::vector<double>& prices_prev) {
    return arith_index(mean_relative(prices_now, prices_prev), prev_index, prices_now.size());
}

double profit_simple(double S0, double ST, double r, double tau) {
    return Formulas<double>::profit_simple(S0, ST, r, tau);
}

double profit_with_costs(double S0, double ST, double r, double tau, double D_tau, double C0) {
    return Formulas<double>::profit_with_costs(S0, ST, r, tau, D_tau, C0);
}

double ddm_single_period(double D1, double S1, double r) {
    return Formulas<double>::ddm_single_period(D1, S1, r);
}

double ddm_multi_period(const std::vector<double>& dividends, double ST, double r) {
    const double b = 1.0 + r;
    return with_terminal(discounted_dividends(dividends, b), ST, b, dividends.size());
}

double ddm_infinite(const std::vector<double>& dividends, double r) {
    // No terminal value and no growth term; no dividends give 0.0 whatever r is.
    return discounted_dividends(dividends, 1.0 + r);
}

double cost_of_equity(double D1, double S1, double S0) {
    guards::require_accepted<guards::equity::cost_of_equity>(D1, S1, S0);
    return Formulas<double>::cost_of_equity(D1, S1, S0);
}

double ddm_gordon_growth(double D1, double r, double g) {
    guards::require_accepted<guards::equity::ddm_gordon_growth>(D1, r, g);
    return Formulas<double>::ddm_gordon_growth(D1, r, g);
}

}  // namespace ks::equity

namespace ks::equity {

using Scaled = elementary::dual::Scaled<double>;

// The reverse sweeps: each partial from the value and the formula's own intermediates.

double Rules::index_price_weighted(const std::vector<double>& prices, double D, double* partials) {
    const double value = equity::index_price_weighted(prices, D);
    const double by_price = 1.0 / D;
    std::fill(partials, partials + prices.size(), by_price);
    partials[prices.size()] = -value / D;
    return value;
}

double Rules::index_cap_weighted(double prev_index, const std::vector<double>& caps_now,
                                 const std::vector<double>& caps_prev, double J, double* partials) {
    double denominator;
    const double ratio = cap_ratio(caps_now, caps_prev, J, denominator);
    const double value = ratio * prev_index;
    *partials++ = ratio;
    partials = std::fill_n(partials, caps_now.size(), prev_index / denominator);
    // Each previous cap and J alike: -sum(caps_now) prev_index / denominator^2, scaled, not -value /
    // denominator, whose value may have underflowed (or the ratio before it) where this is normal.
    const double by_previous =
        -Scaled(running_sum(caps_now)).times(prev_index).over(denominator).over(denominator).value();
    partials = std::fill_n(partials, caps_prev.size(), by_previous);
    *partials = by_previous;
    return value;
}

// d/d now_i of prev_index (prod now_j / prev_j)^(1/n) is prev_index g / (n now_i), g the geometric
// mean of the relatives; the previous prices' with the sign turned. Each from g scaled, and in
// scaled products: the value's own product of relatives may overflow or underflow where g and the
// partials are normal doubles. One relative (n = 1) is now_1 / prev_1, whose partial prev_index /
// prev_1 holds at a price of 0 too; for more, a price of 0 makes its own partial NaN (the exact one
// is infinite) and the others 0.
double Rules::index_value_line_geo(double prev_index, const std::vector<double>& prices_now,
                                   const std::vector<double>& prices_prev, double* partials) {
    const double relative = geometric_relative(prices_now, prices_prev);
    const double value = relative * prev_index;
    const std::size_t n = prices_now.size();
    if (n == 0) {  // no relatives: the index is prev_index times 1
        partials[0] = relative;
        return value;
    }
    const auto count = static_cast<double>(n);
    Scaled product(1.0);
    for (std::size_t i = 0; i < n; ++i) {
        product = product.times(prices_now[i]).over(prices_prev[i]);
    }
    // (x 2^(600 k))^(1/n) = x^(1/n) 2^(600 (k mod n) / n) 2^(600 floor(k / n)): the last exactly.
    const double whole = std::floor(product.n / count);
    const double root = elementary::pow(product.x, 1.0 / count) *
                        elementary::pow(2.0, 600.0 * (product.n - whole * count) / count);
    const Scaled mean(root, whole);
    partials[0] = mean.value();
    for (std::size_t i = 0; i < n; ++i) {
        const Scaled by = n == 1 ? Scaled(prev_index).over(prices_prev[i])
                                 : mean.times(prev_index).over(prices_now[i]).over(count);
        partials[1 + i] = by.value();
        partials[1 + n + i] = -mean.times(prev_index).over(prices_prev[i]).over(count).value();
    }
    return value;
}

// The previous prices' partials -prev_index now_i / (n prev_i^2), scaled: by_now times the relative
// underflows or overflows where the partial is normal.
double Rules::index_value_line_arith(double prev_index, const std::vector<double>& prices_now,
                                     const std::vector<double>& prices_prev, double* partials) {
    const double mean = mean_relative(prices_now, prices_prev);
    const std::size_t n = prices_now.size();
    const double value = arith_index(mean, prev_index, n);
    const auto count = static_cast<double>(n);
    partials[0] = mean;
    for (std::size_t i = 0; i < n; ++i) {
        const Scaled by_now = Scaled(prev_index).over(prices_prev[i]).over(count);
        partials[1 + i] = by_now.value();
        partials[1 + n + i] = -by_now.times(prices_now[i]).over(prices_prev[i]).value();
    }
    return value;
}

namespace {

bool normal(double x) {
    const double magnitude = std::fabs(x);
    return magnitude >= std::numeric_limits<double>::min() && magnitude <= std::numeric_limits<double>::max();
}

// b^t, given pow(b, t): itself where it is a normal double, else by squaring in scaled products,
// which neither underflow nor overflow (an ulp a product: t ulps at most, as b^t's own
// conditioning by b).
Scaled scaled_power(double b, std::size_t t, double power) {
    if (normal(power)) {
        return Scaled(power);
    }
    Scaled result(1.0);
    Scaled square(b);
    for (std::size_t k = t; k != 0; k >>= 1) {
        if ((k & 1U) != 0) {
            result = result.times(square);
        }
        if (k > 1) {
            square = square.times(square);
        }
    }
    return result;
}

// The running sum front to back of scaled terms, each first taken to the largest term's power of
// 2^600 (a term smaller by 2^600 or more is then below an ulp of it, or nearly so), and the sum
// scaled back: the terms may be far out of a double's range where their sum is not. A sum of no
// nonzero terms is the plain one.
Scaled scaled_sum(const std::vector<Scaled>& terms) {
    double largest = -std::numeric_limits<double>::infinity();
    for (const Scaled& term : terms) {
        if (term.x != 0.0 && term.n > largest) {
            largest = term.n;
        }
    }
    if (largest == -std::numeric_limits<double>::infinity()) {
        largest = 0.0;
    }
    double sum = 0.0;
    for (const Scaled& term : terms) {
        sum += Scaled(term.x, term.n - largest).value();
    }
    return Scaled(sum, largest);
}

// The partials of sum(d_t b^-t) (+ ST b^-n for the terminal price) with b = 1 + r: by d_t b^-t, by
// ST b^-n, and by r -(sum(t d_t b^-t) + n ST b^-n) / b, each term a scaled product over b^t
// (scaled_power): b^t overflows where t d_t b^-t is a normal double. The powers are the value's own.
void ddm_partials(const std::vector<double>& dividends, const double* ST, double b, double* partials) {
    const std::size_t n = dividends.size();
    std::vector<Scaled> weighted;
    weighted.reserve(n + 1);
    for (std::size_t t = 1; t <= n; ++t) {
        const Scaled power = scaled_power(b, t, partials[t - 1]);
        weighted.push_back(Scaled(dividends[t - 1]).times(static_cast<double>(t)).over(power));
        partials[t - 1] = Scaled(1.0).over(power).value();
    }
    std::size_t by_rate = n;
    if (ST != nullptr) {
        const Scaled terminal = scaled_power(b, n, elementary::pow(b, static_cast<double>(n)));
        weighted.push_back(Scaled(*ST).times(static_cast<double>(n)).over(terminal));
        partials[by_rate++] = Scaled(1.0).over(terminal).value();
    }
    partials[by_rate] = -scaled_sum(weighted).over(b).value();
}

}  // namespace

double Rules::ddm_multi_period(const std::vector<double>& dividends, double ST, double r, double* partials) {
    const double b = 1.0 + r;
    const double value = with_terminal(discounted_dividends(dividends, b, partials), ST, b, dividends.size());
    ddm_partials(dividends, &ST, b, partials);
    return value;
}

double Rules::ddm_infinite(const std::vector<double>& dividends, double r, double* partials) {
    const double b = 1.0 + r;
    const double value = discounted_dividends(dividends, b, partials);
    ddm_partials(dividends, nullptr, b, partials);
    return value;
}

double Rules::profit_simple(double S0, double ST, double r, double tau, double* partials) {
    return elementary::dual::written(RulesOn<double>::profit_simple(S0, ST, r, tau), partials);
}

double Rules::profit_with_costs(double S0, double ST, double r, double tau, double D_tau, double C0,
                                double* partials) {
    return elementary::dual::written(RulesOn<double>::profit_with_costs(S0, ST, r, tau, D_tau, C0), partials);
}

}  // namespace ks::equity
