#include "ks/forwards.hpp"

#include "elementary.hpp"

namespace ks::forwards {

double forward_price_no_div(double S, double r, double tau) {
    return S * elementary::exp(r * tau);
}

double forward_price_with_div(double S, double D, double r, double tau) {
    // The dividend leaves the spot price before the growth is applied.
    const double net_spot = S - D;
    return net_spot * elementary::exp(r * tau);
}

double forward_price_cont_yield(double S, double r, double q, double tau) {
    // (r - q) * tau, not r * tau - q * tau: q == r gives exp(0), exactly S.
    return S * elementary::exp((r - q) * tau);
}

}  // namespace ks::forwards
