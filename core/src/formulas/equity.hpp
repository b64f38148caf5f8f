// The equity formulas written once on their scalar type T (as formulas/rates.hpp says); the
// series formulas are plain functions in equity.cpp, their sensitivities rules beside them.
#pragma once

#include <stdexcept>
#include <vector>

#include "../elementary.hpp"
#include "ks/refusals.hpp"

namespace ks::equity {

template <class T>
struct Formulas {
    static T market_cap(T shares_outstanding, T price) { return shares_outstanding * price; }

    // A guard compares values (of a dual number too); a NaN passes it, as every guard's NaN does.
    static T ownership_fraction(T shares_owned, T shares_outstanding) {
        if (shares_outstanding <= 0.0) {
            throw std::invalid_argument(refusals::shares_outstanding_not_positive);
        }
        return shares_owned / shares_outstanding;
    }

    static T return_simple(T Pt, T Pt_prev) {
        if (Pt_prev == 0.0) {
            throw std::invalid_argument(refusals::previous_price_zero);
        }
        // The quotient first: (Pt - Pt_prev) / Pt_prev rounds differently.
        return Pt / Pt_prev - 1.0;
    }

    static T profit_simple(T S0, T ST, T r, T tau) {
        const T growth = elementary::exp(r * tau);
        return ST - S0 * growth;
    }

    static T profit_with_costs(T /*S0*/, T ST, T r, T tau, T D_tau, T C0) {
        const T proceeds = ST + D_tau;
        const T growth = elementary::exp(r * tau);
        return proceeds - C0 * growth;
    }

    static T ddm_single_period(T D1, T S1, T r) { return (D1 + S1) / (1.0 + r); }

    static T cost_of_equity(T D1, T S1, T S0) {
        if (S0 == 0.0) {
            throw std::invalid_argument(refusals::S0_zero);
        }
        return (D1 + S1) / S0 - 1.0;
    }

    static T ddm_gordon_growth(T D1, T r, T g) {
        if (g >= r) {
            throw std::invalid_argument(refusals::growth_not_below_rate);
        }
        return D1 / (r - g);
    }
};

// Sensitivities by hand (ks/sensitivities.hpp) for the series formulas: a reverse sweep costs
// O(n) where dual numbers would carry a partial per element through every operation, O(n^2).
// Each returns the function's value (its bits, its refusals) and writes the partials in
// parameter order, a series' one per element (equity.cpp).
struct Rules {
    static double index_price_weighted(const std::vector<double>& prices, double D, double* partials);
    static double index_cap_weighted(double prev_index, const std::vector<double>& caps_now,
                                     const std::vector<double>& caps_prev, double J, double* partials);
    static double index_value_line_geo(double prev_index, const std::vector<double>& prices_now,
                                       const std::vector<double>& prices_prev, double* partials);
    static double index_value_line_arith(double prev_index, const std::vector<double>& prices_now,
                                         const std::vector<double>& prices_prev, double* partials);
    static double ddm_multi_period(const std::vector<double>& dividends, double ST, double r,
                                   double* partials);
    static double ddm_infinite(const std::vector<double>& dividends, double r, double* partials);
};
// The series' rules run one element at a time: none on lanes.
template <class T>
struct RulesOn {};

}  // namespace ks::equity
