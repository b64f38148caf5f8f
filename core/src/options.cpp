/*
 * Evaluates option payoffs, one-period binomial quantities and profits on double by forwarding to
 * the shared templates, and tests put-call parity with arithmetic of its own. The Rules members
 * run the hand-written derivative versions instead, returning the value and passing the partials
 * out through a pointer. No call leaves state for another.
 */
#include "ks/options.hpp"

#include "elementary.hpp"
#include "formulas/options.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

namespace ks::options {

double payoff_call(double ST, double K) {
    return Formulas<double>::payoff_call(ST, K);
}

double payoff_put(double ST, double K) {
    return Formulas<double>::payoff_put(ST, K);
}

double payoff_asian_call(double average_price, double K) {
    return Formulas<double>::payoff_asian_call(average_price, K);
}

// Applies the one call rule to each end price separately: first belongs to Su, second to Sd, and
// their order is not checked.
std::pair<double, double> payoff_binomial_call(double Su, double Sd, double K) {
    return {Formulas<double>::call_rule(Su, K), Formulas<double>::call_rule(Sd, K)};
}

double hedge_ratio_binomial(double Cu, double Cd, double Su, double Sd) {
    return Formulas<double>::hedge_ratio_binomial(Cu, Cd, Su, Sd);
}

double loan_binomial(double Cu, double Cd, double Su, double Sd, double r) {
    return Formulas<double>::loan_binomial(Cu, Cd, Su, Sd, r);
}

double price_binomial_one_period(double S0, double Delta, double B_hat, double r, double tau) {
    return Formulas<double>::price_binomial_one_period(S0, Delta, B_hat, r, tau);
}

double price_risk_neutral_one_period(double S0, double Su, double Sd, double Cu, double Cd, double r,
                                     double tau) {
    return Formulas<double>::price_risk_neutral_one_period(S0, Su, Sd, Cu, Cd, r, tau);
}

// NaN in q is the signal for "no yield", so q = 0 still selects the yield branch and a nonzero D
// is then ignored.
bool check_put_call_parity(double C, double P, double S, double K, double r, double tau, double D,
                           double q, double tol) {
    const double discount = elementary::exp(-(r * tau));
    double left;
    double right;
    if (std::isnan(q)) {  // no yield given: the dividend amount D applies
        left = P + S;
        // With C = 10, P = 7, S = 100, K = 95, D = 2 and r = 0, both sides are 107 and parity
        // holds for a positive tol.
        right = (C + D) + K * discount;
    } else {  // a continuous yield q: D is not used; S is discounted at the yield
        left = P + S * elementary::exp(-(q * tau));
        right = C + K * discount;
    }
    // The bound is strict, so tol = 0 fails even on exact equality; a NaN on either side, or equal
    // infinities, also gives false.
    return std::fabs(left - right) < tol;
}

double profit_call(double ST, double K, double premium, double r, double tau) {
    return Formulas<double>::profit_call(ST, K, premium, r, tau);
}

}  // namespace ks::options

namespace ks::options {

using elementary::dual::written;

double Rules::loan_binomial(double Cu, double Cd, double Su, double Sd, double r, double* partials) {
    return written(RulesOn<double>::loan_binomial(Cu, Cd, Su, Sd, r), partials);
}

double Rules::price_binomial_one_period(double S0, double Delta, double B_hat, double r, double tau,
                                        double* partials) {
    return written(RulesOn<double>::price_binomial_one_period(S0, Delta, B_hat, r, tau), partials);
}

// Every input is a double, so swapping two of them here would still compile.
double Rules::price_risk_neutral_one_period(double S0, double Su, double Sd, double Cu, double Cd, double r,
                                            double tau, double* partials) {
    return written(RulesOn<double>::price_risk_neutral_one_period(S0, Su, Sd, Cu, Cd, r, tau), partials);
}

double Rules::profit_call(double ST, double K, double premium, double r, double tau, double* partials) {
    return written(RulesOn<double>::profit_call(ST, K, premium, r, tau), partials);
}

}  // namespace ks::options
