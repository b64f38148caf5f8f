// The equity formulas written once on their scalar type T (as formulas/rates.hpp says); the
// area's other formulas, with series or a guard, are plain functions in equity.cpp.
#pragma once

#include "../elementary.hpp"

namespace ks::equity {

template <class T>
struct Formulas {
    static T profit_simple(T S0, T ST, T r, T tau) {
        const T growth = elementary::exp(r * tau);
        return ST - S0 * growth;
    }

    static T profit_with_costs(T /*S0*/, T ST, T r, T tau, T D_tau, T C0) {
        const T proceeds = ST + D_tau;
        const T growth = elementary::exp(r * tau);
        return proceeds - C0 * growth;
    }
};

}  // namespace ks::equity
