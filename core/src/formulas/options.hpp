// The options formulas written once on their scalar type T (as formulas/rates.hpp says); the pair
// of payoffs and the parity check are plain functions in options.cpp.
#pragma once

#include "../dual.hpp"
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

// Sensitivities by hand (ks/sensitivities.hpp) for the binomial formulas whose chain rule breaks at
// wide magnitudes: an inner partial (y (1 + r)^y / (1 + r) of the growth) underflows or overflows
// where the partial, its product by an amount, is a normal double; through the hedge ratio it takes (Cu - Cd) / (Su - Sd)^2, which
// underflows or overflows where the partial, a product of it by a price, is a normal double; and
// by Cd of the loan it takes -Sd / (Su - Sd) - 1, which cancels where Su is small beside Sd. Each
// partial here is the closed form simplified (-Su / ((Su - Sd)(1 + r)) by Cd), its terms scaled
// products (dual::Scaled). Written on T as the formulas are, so the arrays' four lanes give
// double's bits: each gives the value (the formula's own) and the partials in parameter order.
template <class T>
struct RulesOn {
    static elementary::Dual<T, 5> loan_binomial(T Cu, T Cd, T Su, T Sd, T r) {
        elementary::Dual<T, 5> result(Formulas<T>::loan_binomial(Cu, Cd, Su, Sd, r));
        const T spread = Su - Sd;
        const T growth = 1.0 + r;
        const T payoffs = Cu - Cd;
        result.d[0] = Scaled(Sd).over(spread).over(growth).value();
        result.d[1] = -Scaled(Su).over(spread).over(growth).value();
        result.d[2] = -Scaled(payoffs).times(Sd).over(spread).over(spread).over(growth).value();
        result.d[3] = Scaled(payoffs).times(Su).over(spread).over(spread).over(growth).value();
        // -value / (1 + r), with the value as (Cu Sd - Cd Su) / ((Su - Sd)(1 + r)): Delta Sd - Cd cancels
        // to nothing where Su is small beside Sd, whatever the loan.
        result.d[4] = Scaled(Cd).times(Su).over(spread).over(growth).over(growth).value() -
                      Scaled(Cu).times(Sd).over(spread).over(growth).over(growth).value();
        return result;
    }

    // With Delta = (Cu - Cd) / (Su - Sd), w = exp(-r tau) and the loan's payoff B = Delta Sd - Cd,
    // the price is Delta S0 - w B: by S0 Delta, by Cu (S0 - w Sd) / (Su - Sd), by Cd
    // (w Su - S0) / (Su - Sd), by Su and Sd -Delta times those, by r tau w B, by tau r w B.
    static elementary::Dual<T, 7> price_risk_neutral_one_period(T S0, T Su, T Sd, T Cu, T Cd, T r, T tau) {
        elementary::Dual<T, 7> result(Formulas<T>::price_risk_neutral_one_period(S0, Su, Sd, Cu, Cd, r, tau));
        const T spread = Su - Sd;
        const T payoffs = Cu - Cd;
        const T w = elementary::exp(-(r * tau));
        result.d[0] = payoffs / spread;
        const Scaled payoffs_over_spread = Scaled(payoffs).over(spread).over(spread);
        const T spot_term = payoffs_over_spread.times(S0).value();
        result.d[1] = payoffs_over_spread.times(w).times(Sd).value() - spot_term;
        result.d[2] = spot_term - payoffs_over_spread.times(w).times(Su).value();
        result.d[3] = Scaled(S0).over(spread).value() - Scaled(w).times(Sd).over(spread).value();
        result.d[4] = Scaled(w).times(Su).over(spread).value() - Scaled(S0).over(spread).value();
        // B as (Cu Sd - Cd Su) / (Su - Sd), as in the loan's.
        for (std::size_t k = 0; k < 2; ++k) {
            const Scaled by = Scaled(k == 0 ? tau : r).times(w).over(spread);
            result.d[5 + k] = by.times(Cu).times(Sd).value() - by.times(Cd).times(Su).value();
        }
        return result;
    }

    // By r and tau through the growth (1 + r)^tau, the rate's own (dual::growth_one_plus), its
    // partials by base and exponent scaled with B_hat; the conventions at a base of 0 are the dual
    // numbers' (dual.hpp).
    static elementary::Dual<T, 5> price_binomial_one_period(T S0, T Delta, T B_hat, T r, T tau) {
        elementary::Dual<T, 5> result(Formulas<T>::price_binomial_one_period(S0, Delta, B_hat, r, tau));
        const T base = 1.0 + r;
        const T log_base = elementary::dual::log_one_plus(r, base);
        const auto growth = elementary::dual::growth_one_plus(r, base, tau, elementary::pow(base, tau), log_base);
        result.d[0] = Delta;
        result.d[1] = S0;
        result.d[2] = -growth.value();
        result.d[3] = -elementary::dual::times_pow_by_base(B_hat, T(1.0), base, tau, growth);
        result.d[4] = -elementary::dual::times_pow_by_exponent(B_hat, T(1.0), base, tau, growth, log_base);
        return result;
    }

    // By r and tau through the growth of the premium, -premium e^(r tau) times tau and r: the chain
    // rule's, with the growth scaled (dual::times_exp), as the forwards' (formulas/forwards.hpp).
    static elementary::Dual<T, 5> profit_call(T ST, T K, T premium, T r, T tau) {
        using D = elementary::Dual<T, 5>;
        auto result = Formulas<D>::profit_call(D::parameter(ST, 0), D::parameter(K, 1), D::parameter(premium, 2),
                                               D::parameter(r, 3), D::parameter(tau, 4));
        elementary::dual::growth_partials(result.d[3], result.d[4], r, tau, -premium);
        return result;
    }

  private:
    using Scaled = elementary::dual::Scaled<T>;
};

// The rules on double, for ks/sensitivities.hpp: the value returned, the partials written.
struct Rules {
    static double loan_binomial(double Cu, double Cd, double Su, double Sd, double r, double* partials);
    static double price_binomial_one_period(double S0, double Delta, double B_hat, double r, double tau,
                                            double* partials);
    static double price_risk_neutral_one_period(double S0, double Su, double Sd, double Cu, double Cd, double r,
                                                double tau, double* partials);
    static double profit_call(double ST, double K, double premium, double r, double tau, double* partials);
};

}  // namespace ks::options
