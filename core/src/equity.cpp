#include "ks/equity.hpp"

#include "elementary.hpp"
#include "formulas/equity.hpp"
#include "ks/refusals.hpp"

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
// 64-bit so that no series length can overflow it.
double discounted_dividends(const std::vector<double>& dividends, double b) {
    double value = 0.0;
    for (std::size_t t = 1; t <= dividends.size(); ++t) {
        value += dividends[t - 1] / elementary::pow(b, static_cast<double>(t));
    }
    return value;
}

}  // namespace

double market_cap(double shares_outstanding, double price) {
    return shares_outstanding * price;
}

double ownership_fraction(double shares_owned, double shares_outstanding) {
    if (shares_outstanding <= 0.0) {
        throw std::invalid_argument(refusals::shares_outstanding_not_positive);
    }
    return shares_owned / shares_outstanding;
}

double return_simple(double Pt, double Pt_prev) {
    if (Pt_prev == 0.0) {
        throw std::invalid_argument(refusals::previous_price_zero);
    }
    // The quotient first: (Pt - Pt_prev) / Pt_prev rounds differently.
    return Pt / Pt_prev - 1.0;
}

double index_price_weighted(const std::vector<double>& prices, double D) {
    return running_sum(prices) / D;
}

double index_cap_weighted(double prev_index, const std::vector<double>& caps_now,
                          const std::vector<double>& caps_prev, double J) {
    const double ratio = running_sum(caps_now) / (running_sum(caps_prev) + J);
    return ratio * prev_index;
}

double index_value_line_geo(double prev_index, const std::vector<double>& prices_now,
                            const std::vector<double>& prices_prev) {
    require_same_length(prices_now, prices_prev);
    // The product itself, not a sum of logarithms; it may overflow for long series.
    double product = 1.0;
    for (std::size_t i = 0; i < prices_now.size(); ++i) {
        product *= prices_now[i] / prices_prev[i];
    }
    // No components: 1 / 0 is +inf and pow(1, +inf) is 1, so prev_index comes back.
    const double exponent = 1.0 / static_cast<double>(prices_now.size());
    return elementary::pow(product, exponent) * prev_index;
}

double index_value_line_arith(double prev_index, const std::vector<double>& prices_now,
                              const std::vector<double>& prices_prev) {
    require_same_length(prices_now, prices_prev);
    const std::size_t n = prices_now.size();
    if (n == 0) {
        return std::numeric_limits<double>::quiet_NaN();  // the mean of no relatives
    }
    std::vector<double> relatives(n);
    for (std::size_t i = 0; i < n; ++i) {
        relatives[i] = prices_now[i] / prices_prev[i];
    }
    const double mean = running_sum(relatives) / static_cast<double>(n);
    return mean * prev_index;
}

double profit_simple(double S0, double ST, double r, double tau) {
    return Formulas<double>::profit_simple(S0, ST, r, tau);
}

double profit_with_costs(double S0, double ST, double r, double tau, double D_tau, double C0) {
    return Formulas<double>::profit_with_costs(S0, ST, r, tau, D_tau, C0);
}

double ddm_single_period(double D1, double S1, double r) {
    return (D1 + S1) / (1.0 + r);
}

double ddm_multi_period(const std::vector<double>& dividends, double ST, double r) {
    const double b = 1.0 + r;
    const double n = static_cast<double>(dividends.size());
    // The discounted terminal price is added last.
    return discounted_dividends(dividends, b) + ST / elementary::pow(b, n);
}

double ddm_infinite(const std::vector<double>& dividends, double r) {
    // No terminal value and no growth term; no dividends give 0.0 whatever r is.
    return discounted_dividends(dividends, 1.0 + r);
}

double cost_of_equity(double D1, double S1, double S0) {
    if (S0 == 0.0) {
        throw std::invalid_argument(refusals::S0_zero);
    }
    return (D1 + S1) / S0 - 1.0;
}

double ddm_gordon_growth(double D1, double r, double g) {
    if (g >= r) {
        throw std::invalid_argument(refusals::growth_not_below_rate);
    }
    return D1 / (r - g);
}

}  // namespace ks::equity
