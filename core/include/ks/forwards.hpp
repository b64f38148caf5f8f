// Forward prices under continuous compounding.
#pragma once

namespace ks::forwards {

// S * exp(r * tau).
double forward_price_no_div(double S, double r, double tau);

// (S - D) * exp(r * tau); D is an amount at time 0, taken as passed.
double forward_price_with_div(double S, double D, double r, double tau);

// S * exp((r - q) * tau).
double forward_price_cont_yield(double S, double r, double q, double tau);

}  // namespace ks::forwards
