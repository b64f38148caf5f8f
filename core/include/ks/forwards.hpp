// Forward prices under continuous compounding.
#pragma once

#include "ks/export.hpp"

namespace ks::forwards {

// S * exp(r * tau).
KS_API double forward_price_no_div(double S, double r, double tau);

// (S - D) * exp(r * tau); D is an amount at time 0, taken as passed.
KS_API double forward_price_with_div(double S, double D, double r, double tau);

// S * exp((r - q) * tau).
KS_API double forward_price_cont_yield(double S, double r, double q, double tau);

}  // namespace ks::forwards
