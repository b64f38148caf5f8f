/*
 * Evaluates compounding and rate conversions on double through the shared templates. Each Rules
 * member returns the same quantity with its partials, from a RulesOn result whose slots follow the
 * order of the double parameters. Inputs are not checked, so a zero m goes straight into the
 * divisions.
 */
#include "ks/rates.hpp"

#include "elementary.hpp"
#include "formulas/rates.hpp"

namespace ks::rates {

// For p0 = 100, r = 0.1, m = 2 and years = 1, the growth is 1.05 squared and the result about
// 110.25.
double compound_discrete(double p0, double r, int m, double years) {
    return Formulas<double>::compound_discrete(p0, r, m, years);
}

double compound_continuous(double p0, double r, double t) {
    return Formulas<double>::compound_continuous(p0, r, t);
}

double roll_forward_cont(double P_t, double r, double tau) {
    return Formulas<double>::roll_forward_cont(P_t, r, tau);
}

double roll_back_cont(double P_t, double r, double tau) {
    return Formulas<double>::roll_back_cont(P_t, r, tau);
}

double nominal_to_continuous(double R, double m) {
    return Formulas<double>::nominal_to_continuous(R, m);
}

double continuous_to_nominal(double r, double m) {
    return Formulas<double>::continuous_to_nominal(r, m);
}

}  // namespace ks::rates

namespace ks::rates {

// Needs room for three partials, by p0, r and years; the integer m has none, so years takes slot
// 2.
double Rules::compound_discrete(double p0, double r, int m, double years, double* partials) {
    const auto result = RulesOn<double>::compound_discrete(p0, r, m, years);
    partials[0] = result.d[0];
    partials[1] = result.d[1];
    partials[2] = result.d[2];
    return result.value;
}

// Here m is a double and has a partial: R = 0.1 and m = 2 give about 0.952 by R and 0.00117 by m.
double Rules::nominal_to_continuous(double R, double m, double* partials) {
    const auto result = RulesOn<double>::nominal_to_continuous(R, m);
    partials[0] = result.d[0];
    partials[1] = result.d[1];
    return result.value;
}

double Rules::continuous_to_nominal(double r, double m, double* partials) {
    const auto result = RulesOn<double>::continuous_to_nominal(r, m);
    partials[0] = result.d[0];
    partials[1] = result.d[1];
    return result.value;
}

double Rules::compound_continuous(double p0, double r, double t, double* partials) {
    return elementary::dual::written(RulesOn<double>::compound_continuous(p0, r, t), partials);
}

double Rules::roll_forward_cont(double P_t, double r, double tau, double* partials) {
    return elementary::dual::written(RulesOn<double>::roll_forward_cont(P_t, r, tau), partials);
}

// For positive P_t, r and tau the partials by r and tau are negative, as the exponent is negated.
double Rules::roll_back_cont(double P_t, double r, double tau, double* partials) {
    return elementary::dual::written(RulesOn<double>::roll_back_cont(P_t, r, tau), partials);
}

}  // namespace ks::rates
