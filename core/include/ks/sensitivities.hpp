// The first partial derivatives of every function with a value result, in namespace
// ks::sensitivities::<area>: each takes the function's arguments and then `partials`, returns the
// function's value (its very bits, refusals included) and writes into `partials` the derivative of
// the value by each parameter in order: one for a value parameter, one per element for a series,
// none for an integer. payoff_binomial_call and check_put_call_parity (a pair and a boolean) have
// none. docs/sensitivities.md gives the conventions at kinks and the accuracy.
//
// Written from ks/catalogue.def by python/generate_fronts.py (make regenerate): do not edit.
#pragma once

#include <cstddef>
#include <vector>

#include "ks/export.hpp"

namespace ks::sensitivities {

// How many partials an argument has: one for a value, none for an integer, one per element for a
// series. A call's `partials` holds their sum over its arguments.
inline std::size_t partial_count(double) { return 1; }
inline std::size_t partial_count(int) { return 0; }
inline std::size_t partial_count(const std::vector<double>& series) { return series.size(); }

namespace equity {
KS_API double market_cap(double shares_outstanding, double price, double* partials);
KS_API double ownership_fraction(double shares_owned, double shares_outstanding, double* partials);
KS_API double return_simple(double Pt, double Pt_prev, double* partials);
KS_API double index_price_weighted(const std::vector<double>& prices, double D, double* partials);
KS_API double index_cap_weighted(double prev_index, const std::vector<double>& caps_now,
                                 const std::vector<double>& caps_prev, double J, double* partials);
KS_API double index_value_line_geo(double prev_index, const std::vector<double>& prices_now,
                                   const std::vector<double>& prices_prev, double* partials);
KS_API double index_value_line_arith(double prev_index, const std::vector<double>& prices_now,
                                     const std::vector<double>& prices_prev, double* partials);
KS_API double profit_simple(double S0, double ST, double r, double tau, double* partials);
KS_API double profit_with_costs(double S0, double ST, double r, double tau, double D_tau, double C0,
                                double* partials);
KS_API double ddm_single_period(double D1, double S1, double r, double* partials);
KS_API double ddm_multi_period(const std::vector<double>& dividends, double ST, double r, double* partials);
KS_API double ddm_infinite(const std::vector<double>& dividends, double r, double* partials);
KS_API double cost_of_equity(double D1, double S1, double S0, double* partials);
KS_API double ddm_gordon_growth(double D1, double r, double g, double* partials);
}  // namespace equity

namespace options {
KS_API double payoff_call(double ST, double K, double* partials);
KS_API double payoff_put(double ST, double K, double* partials);
KS_API double payoff_asian_call(double average_price, double K, double* partials);
KS_API double hedge_ratio_binomial(double Cu, double Cd, double Su, double Sd, double* partials);
KS_API double loan_binomial(double Cu, double Cd, double Su, double Sd, double r, double* partials);
KS_API double price_binomial_one_period(double S0, double Delta, double B_hat, double r, double tau,
                                        double* partials);
KS_API double price_risk_neutral_one_period(double S0, double Su, double Sd, double Cu, double Cd, double r,
                                            double tau, double* partials);
KS_API double profit_call(double ST, double K, double premium, double r, double tau, double* partials);
}  // namespace options

namespace forwards {
KS_API double forward_price_no_div(double S, double r, double tau, double* partials);
KS_API double forward_price_with_div(double S, double D, double r, double tau, double* partials);
KS_API double forward_price_cont_yield(double S, double r, double q, double tau, double* partials);
}  // namespace forwards

namespace rates {
KS_API double compound_discrete(double p0, double r, int m, double years, double* partials);
KS_API double compound_continuous(double p0, double r, double t, double* partials);
KS_API double roll_forward_cont(double P_t, double r, double tau, double* partials);
KS_API double roll_back_cont(double P_t, double r, double tau, double* partials);
KS_API double nominal_to_continuous(double R, double m, double* partials);
KS_API double continuous_to_nominal(double r, double m, double* partials);
}  // namespace rates

}  // namespace ks::sensitivities
