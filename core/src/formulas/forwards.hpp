// The forwards formulas written once on their scalar type T (as formulas/rates.hpp says).
#pragma once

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

// No sensitivities by hand here: the chain rule through each formula is accurate (see
// formulas/rates.hpp for where it is not).
struct Rules {};
template <class T>
struct RulesOn {};

}  // namespace ks::forwards
