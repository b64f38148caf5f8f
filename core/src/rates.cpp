#include "ks/rates.hpp"

#include "elementary.hpp"

namespace ks::rates {

double compound_discrete(double p0, double r, int m, double years) {
    const double periods_per_year = m;  // exact for every int
    const double base = r / periods_per_year + 1.0;
    // A double product: no integer overflow, and a fractional number of periods is allowed.
    const double periods = periods_per_year * years;
    return elementary::pow(base, periods) * p0;
}

double compound_continuous(double p0, double r, double t) {
    return elementary::exp(r * t) * p0;
}

double roll_forward_cont(double P_t, double r, double tau) {
    return elementary::exp(r * tau) * P_t;
}

double roll_back_cont(double P_t, double r, double tau) {
    return elementary::exp(-(r * tau)) * P_t;
}

// The two conversions use plain log and exp of the rounded arguments, not
// log1p or expm1: a tiny rate vanishes to 0.0, and that is the documented result.
double nominal_to_continuous(double R, double m) {
    return m * elementary::log(R / m + 1.0);
}

double continuous_to_nominal(double r, double m) {
    return m * (elementary::exp(r / m) - 1.0);
}

}  // namespace ks::rates
