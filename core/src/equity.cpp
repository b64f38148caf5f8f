#include "ks/equity.hpp"

#include <cmath>
#include <stdexcept>

namespace ks::equity {

double market_cap(double shares_outstanding, double price) {
    return shares_outstanding * price;
}

double ownership_fraction(double shares_owned, double shares_outstanding) {
    if (shares_outstanding <= 0.0) {
        throw std::invalid_argument("shares_outstanding must be > 0");
    }
    return shares_owned / shares_outstanding;
}

double return_simple(double Pt, double Pt_prev) {
    if (Pt_prev == 0.0) {
        throw std::invalid_argument("Previous price must be nonzero");
    }
    // The quotient first: (Pt - Pt_prev) / Pt_prev rounds differently.
    return Pt / Pt_prev - 1.0;
}

double profit_simple(double S0, double ST, double r, double tau) {
    const double growth = std::exp(r * tau);
    return ST - S0 * growth;
}

double profit_with_costs(double /*S0*/, double ST, double r, double tau, double D_tau, double C0) {
    const double proceeds = ST + D_tau;
    const double growth = std::exp(r * tau);
    return proceeds - C0 * growth;
}

}  // namespace ks::equity
