// The options formulas written once on their scalar type T (as formulas/rates.hpp says); the pair
// of payoffs and the parity check are plain functions in options.cpp.
#pragma once

#include "../elementary.hpp"

namespace ks::options {

// Nothing of this area refuses an element (formulas/equity.hpp has guards).
template <class T>
struct Guards {};

template <class T>
struct Formulas {
    // An ordered strict comparison, not a test of the difference: a NaN makes it
    // false, and the payoff is then the constant +0.0, never NaN or -0.0.
    static T call_rule(T price, T K) { return elementary::select(price > K, price - K, T(0.0)); }

    static T payoff_call(T ST, T K) { return call_rule(ST, K); }

    static T payoff_put(T ST, T K) { return elementary::select(ST < K, K - ST, T(0.0)); }

    static T payoff_asian_call(T average_price, T K) { return call_rule(average_price, K); }

    static T hedge_ratio_binomial(T Cu, T Cd, T Su, T Sd) { return (Cu - Cd) / (Su - Sd); }

    static T loan_binomial(T Cu, T Cd, T Su, T Sd, T r) {
        const T Delta = hedge_ratio_binomial(Cu, Cd, Su, Sd);
        // Simple one-period interest: a division by 1 + r, no time and no exp.
        return (Delta * Sd - Cd) / (1.0 + r);
    }

    static T price_binomial_one_period(T S0, T Delta, T B_hat, T r, T tau) {
        // The loan grows by discrete compounding; pow(x, 0) and pow(1, y) are exactly 1.
        return Delta * S0 - B_hat * elementary::pow_one_plus(r, tau);
    }

    static T price_risk_neutral_one_period(T S0, T Su, T Sd, T Cu, T Cd, T r, T tau) {
        const T u = Su / S0;
        const T d = Sd / S0;
        const T growth = elementary::exp(r * tau);
        const T p = (growth - d) / (u - d);
        const T value = p * Cu + (1.0 - p) * Cd;
        // A second exp of the negated exponent, not 1 / growth, which rounds differently.
        return elementary::exp(-(r * tau)) * value;
    }

    static T profit_call(T ST, T K, T premium, T r, T tau) {
        return call_rule(ST, K) - premium * elementary::exp(r * tau);
    }
};

// No sensitivities by hand here: the chain rule through each formula is accurate (see
// formulas/rates.hpp for where it is not).
struct Rules {};
template <class T>
struct RulesOn {};

}  // namespace ks::options
