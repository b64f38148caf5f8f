// The forwards formulas written once on their scalar type T (as formulas/rates.hpp says).
#pragma once

#include <cstddef>

#include "../dual.hpp"
#include "../elementary.hpp"

namespace ks::forwards {

// Nothing of this area refuses an element (formulas/equity.hpp has guards).
template <class T>
struct Guards {};

template <class T>
struct Formulas {
    static T forward_price_no_div(T S, T r, T tau) { return S * elementary::exp(r * tau); }

    static T forward_price_with_div(T S, T D, T r, T tau) {
        // The dividend leaves the spot price before the growth is applied.
        const T net_spot = S - D;
        return net_spot * elementary::exp(r * tau);
    }

    static T forward_price_cont_yield(T S, T r, T q, T tau) {
        // (r - q) * tau, not r * tau - q * tau: q == r gives exp(0), exactly S.
        return S * elementary::exp((r - q) * tau);
    }
};

// Sensitivities by hand (ks/sensitivities.hpp) by the rates and the time: through the growth
// e^(r tau) times tau S and r S, where e^(r tau) may underflow or overflow, or tau e^(r tau), while
// the partial is a normal double; each is the chain rule's with the growth scaled
// (dual::times_exp), the others the chain rule's. Written on T as the formulas are, so the arrays'
// four lanes give double's bits.
template <class T>
struct RulesOn {
    static elementary::Dual<T, 3> forward_price_no_div(T S, T r, T tau) {
        auto result = Formulas<D<3>>::forward_price_no_div(D<3>::parameter(S, 0), D<3>::parameter(r, 1),
                                                            D<3>::parameter(tau, 2));
        elementary::dual::growth_partials(result.d[1], result.d[2], r, tau, S);
        return result;
    }

    static elementary::Dual<T, 4> forward_price_with_div(T S, T D_, T r, T tau) {
        auto result = Formulas<D<4>>::forward_price_with_div(D<4>::parameter(S, 0), D<4>::parameter(D_, 1),
                                                              D<4>::parameter(r, 2), D<4>::parameter(tau, 3));
        const T net_spot = S - D_;
        elementary::dual::growth_partials(result.d[2], result.d[3], r, tau, net_spot);
        return result;
    }

    static elementary::Dual<T, 4> forward_price_cont_yield(T S, T r, T q, T tau) {
        auto result = Formulas<D<4>>::forward_price_cont_yield(D<4>::parameter(S, 0), D<4>::parameter(r, 1),
                                                                D<4>::parameter(q, 2), D<4>::parameter(tau, 3));
        const T carry = r - q;
        const T x = carry * tau;
        const T x_error = elementary::dual::product_error(carry, tau);
        result.d[1] = elementary::dual::times_exp(result.d[1], x, x_error, tau, S);
        result.d[2] = elementary::dual::times_exp(result.d[2], x, x_error, -tau, S);
        result.d[3] = elementary::dual::times_exp(result.d[3], x, x_error, carry, S);
        return result;
    }

  private:
    template <std::size_t N>
    using D = elementary::Dual<T, N>;
};

// The rules on double, for ks/sensitivities.hpp: the value returned, the partials written.
struct Rules {
    static double forward_price_no_div(double S, double r, double tau, double* partials);
    static double forward_price_with_div(double S, double D, double r, double tau, double* partials);
    static double forward_price_cont_yield(double S, double r, double q, double tau, double* partials);
};

}  // namespace ks::forwards
