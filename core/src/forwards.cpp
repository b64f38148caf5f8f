/*
 * Evaluates the forward price formulas on plain double by handing each call to the shared
 * templates, so the arithmetic is kept in one place. The Rules members take the same inputs
 * through RulesOn, whose result carries value and derivatives together, and pass the derivatives
 * out through the caller's pointer.
 */
#include "ks/forwards.hpp"

#include "formulas/forwards.hpp"

namespace ks::forwards {

double forward_price_no_div(double S, double r, double tau) {
    return Formulas<double>::forward_price_no_div(S, r, tau);
}

double forward_price_with_div(double S, double D, double r, double tau) {
    return Formulas<double>::forward_price_with_div(S, D, r, tau);
}

double forward_price_cont_yield(double S, double r, double q, double tau) {
    return Formulas<double>::forward_price_cont_yield(S, r, q, tau);
}

}  // namespace ks::forwards

namespace ks::forwards {

// sensitivities.cpp finds this by name and argument types; renamed, it would be passed over
// silently for the plain dual-number pass.
double Rules::forward_price_no_div(double S, double r, double tau, double* partials) {
    return elementary::dual::written(RulesOn<double>::forward_price_no_div(S, r, tau), partials);
}

double Rules::forward_price_with_div(double S, double D, double r, double tau, double* partials) {
    return elementary::dual::written(RulesOn<double>::forward_price_with_div(S, D, r, tau), partials);
}

double Rules::forward_price_cont_yield(double S, double r, double q, double tau, double* partials) {
    return elementary::dual::written(RulesOn<double>::forward_price_cont_yield(S, r, q, tau), partials);
}

}  // namespace ks::forwards
