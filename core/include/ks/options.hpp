// Options analytics: payoffs at expiry, profit on a call, one-period binomial
// pricing and the put-call parity check. A payoff is never NaN and never -0.0.
#pragma once

#include "ks/export.hpp"

#include <utility>

namespace ks::options {

// ST - K when ST > K, else +0.0.
KS_API double payoff_call(double ST, double K);

// K - ST when ST < K, else +0.0.
KS_API double payoff_put(double ST, double K);

// average_price - K when average_price > K, else +0.0.
KS_API double payoff_asian_call(double average_price, double K);

// The call payoffs at Su and at Sd: first the up state, then the down state.
KS_API std::pair<double, double> payoff_binomial_call(double Su, double Sd, double K);

// Hedge ratio (Cu - Cd) / (Su - Sd).
KS_API double hedge_ratio_binomial(double Cu, double Cd, double Su, double Sd);

// Replicating loan (Delta * Sd - Cd) / (1 + r), with Delta the hedge ratio.
KS_API double loan_binomial(double Cu, double Cd, double Su, double Sd, double r);

// Delta * S0 - B_hat * pow(1 + r, tau).
KS_API double price_binomial_one_period(double S0, double Delta, double B_hat, double r, double tau);

// exp(-(r * tau)) * (p * Cu + (1 - p) * Cd), p = (exp(r * tau) - d) / (u - d), u = Su / S0, d = Sd / S0.
KS_API double price_risk_neutral_one_period(double S0, double Su, double Sd, double Cu, double Cd, double r,
                                            double tau);

// Parity within tol: with the continuous yield q, or, when q is NaN, with the dividend amount D.
KS_API bool check_put_call_parity(double C, double P, double S, double K, double r, double tau, double D,
                                  double q, double tol);

// payoff_call(ST, K) - premium * exp(r * tau).
KS_API double profit_call(double ST, double K, double premium, double r, double tau);

}  // namespace ks::options
