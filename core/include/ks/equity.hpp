// Equity analytics: market size, returns, holding profit, stock indexes and
// dividend discount valuation. Series are read front to back and never copied.
#pragma once

#include "ks/export.hpp"

#include <vector>

namespace ks::equity {

// shares_outstanding * price.
KS_API double market_cap(double shares_outstanding, double price);

// shares_owned / shares_outstanding; throws std::invalid_argument unless shares_outstanding > 0.
KS_API double ownership_fraction(double shares_owned, double shares_outstanding);

// Pt / Pt_prev - 1; throws std::invalid_argument when Pt_prev is zero.
KS_API double return_simple(double Pt, double Pt_prev);

// Price-weighted index: sum(prices) / D.
KS_API double index_price_weighted(const std::vector<double>& prices, double D);

// Cap-weighted index: sum(caps_now) / (sum(caps_prev) + J) * prev_index.
KS_API double index_cap_weighted(double prev_index, const std::vector<double>& caps_now,
                                 const std::vector<double>& caps_prev, double J);

// Value Line geometric index pow(prod(now[i] / prev[i]), 1 / n) * prev_index; the lengths must match.
KS_API double index_value_line_geo(double prev_index, const std::vector<double>& prices_now,
                                   const std::vector<double>& prices_prev);

// Value Line arithmetic index mean(now[i] / prev[i]) * prev_index, NaN if empty; the lengths must match.
KS_API double index_value_line_arith(double prev_index, const std::vector<double>& prices_now,
                                     const std::vector<double>& prices_prev);

// ST - S0 * exp(r * tau).
KS_API double profit_simple(double S0, double ST, double r, double tau);

// (ST + D_tau) - C0 * exp(r * tau); S0 is accepted but does not enter the result.
KS_API double profit_with_costs(double S0, double ST, double r, double tau, double D_tau, double C0);

// (D1 + S1) / (1 + r).
KS_API double ddm_single_period(double D1, double S1, double r);

// sum(dividends[t-1] / (1 + r)^t) + ST / (1 + r)^n, for t = 1..n.
KS_API double ddm_multi_period(const std::vector<double>& dividends, double ST, double r);

// sum(dividends[t-1] / (1 + r)^t), for t = 1..n; 0.0 for no dividends.
KS_API double ddm_infinite(const std::vector<double>& dividends, double r);

// (D1 + S1) / S0 - 1; throws std::invalid_argument when S0 is zero.
KS_API double cost_of_equity(double D1, double S1, double S0);

// D1 / (r - g); throws std::invalid_argument when g >= r.
KS_API double ddm_gordon_growth(double D1, double r, double g);

}  // namespace ks::equity
