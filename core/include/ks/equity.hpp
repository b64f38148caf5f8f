// Equity analytics: market size, returns, holding profit, stock indexes and
// dividend discount valuation.
#pragma once

namespace ks::equity {

// shares_outstanding * price.
double market_cap(double shares_outstanding, double price);

// shares_owned / shares_outstanding; throws std::invalid_argument unless shares_outstanding > 0.
double ownership_fraction(double shares_owned, double shares_outstanding);

// Pt / Pt_prev - 1; throws std::invalid_argument when Pt_prev is zero.
double return_simple(double Pt, double Pt_prev);

// ST - S0 * exp(r * tau).
double profit_simple(double S0, double ST, double r, double tau);

// (ST + D_tau) - C0 * exp(r * tau); S0 is accepted but does not enter the result.
double profit_with_costs(double S0, double ST, double r, double tau, double D_tau, double C0);

}  // namespace ks::equity
