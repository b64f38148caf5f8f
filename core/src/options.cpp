#include "ks/options.hpp"

#include "elementary.hpp"

#include <cmath>
#include <utility>

namespace ks::options {

namespace {

// An ordered strict comparison, not a test of the difference: a NaN makes it
// false, and the payoff is then the constant +0.0, never NaN or -0.0.
double call_rule(double price, double K) {
    return price > K ? price - K : 0.0;
}

}  // namespace

double payoff_call(double ST, double K) {
    return call_rule(ST, K);
}

double payoff_put(double ST, double K) {
    return ST < K ? K - ST : 0.0;
}

double payoff_asian_call(double average_price, double K) {
    return call_rule(average_price, K);
}

std::pair<double, double> payoff_binomial_call(double Su, double Sd, double K) {
    return {call_rule(Su, K), call_rule(Sd, K)};
}

double hedge_ratio_binomial(double Cu, double Cd, double Su, double Sd) {
    return (Cu - Cd) / (Su - Sd);
}

double loan_binomial(double Cu, double Cd, double Su, double Sd, double r) {
    const double Delta = hedge_ratio_binomial(Cu, Cd, Su, Sd);
    // Simple one-period interest: a division by 1 + r, no time and no exp.
    return (Delta * Sd - Cd) / (1.0 + r);
}

double price_binomial_one_period(double S0, double Delta, double B_hat, double r, double tau) {
    // The loan grows by discrete compounding; pow(x, 0) and pow(1, y) are exactly 1.
    return Delta * S0 - B_hat * elementary::pow(1.0 + r, tau);
}

double price_risk_neutral_one_period(double S0, double Su, double Sd, double Cu, double Cd, double r,
                                     double tau) {
    const double u = Su / S0;
    const double d = Sd / S0;
    const double growth = elementary::exp(r * tau);
    const double p = (growth - d) / (u - d);
    const double value = p * Cu + (1.0 - p) * Cd;
    // A second exp of the negated exponent, not 1 / growth, which rounds differently.
    return elementary::exp(-(r * tau)) * value;
}

bool check_put_call_parity(double C, double P, double S, double K, double r, double tau, double D,
                           double q, double tol) {
    const double discount = elementary::exp(-(r * tau));
    double left;
    double right;
    if (std::isnan(q)) {  // no yield given: the dividend amount D applies
        left = P + S;
        right = (C + D) + K * discount;
    } else {  // a continuous yield q: D is not used; S is discounted at the yield
        left = P + S * elementary::exp(-(q * tau));
        right = C + K * discount;
    }
    return std::fabs(left - right) < tol;
}

double profit_call(double ST, double K, double premium, double r, double tau) {
    return call_rule(ST, K) - premium * elementary::exp(r * tau);
}

}  // namespace ks::options
