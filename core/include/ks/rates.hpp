// Interest rates: discrete and continuous compounding, rolling values through
// time, and conversion between nominal and continuous rates.
#pragma once

#include "ks/export.hpp"

namespace ks::rates {

// p0 * (1 + r / m)^(m * years), with m * years formed in double precision.
KS_API double compound_discrete(double p0, double r, int m, double years);

// p0 * exp(r * t).
KS_API double compound_continuous(double p0, double r, double t);

// P_t * exp(r * tau).
KS_API double roll_forward_cont(double P_t, double r, double tau);

// P_t * exp(-(r * tau)).
KS_API double roll_back_cont(double P_t, double r, double tau);

// m * log(1 + R / m).
KS_API double nominal_to_continuous(double R, double m);

// m * (exp(r / m) - 1).
KS_API double continuous_to_nominal(double r, double m);

}  // namespace ks::rates
