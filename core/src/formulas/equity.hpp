// The equity formulas written once on their scalar type T (as formulas/rates.hpp says); the
// series formulas are plain functions in equity.cpp, their sensitivities rules beside them.
#pragma once

#include <vector>

#include "../dual.hpp"
#include "../elementary.hpp"

namespace ks::equity {

// Each guard of the list's rows as a predicate on the scalar type: true (on lanes, a mask) where
// the element is refused. A formula never refuses by itself: its callers decide the guard first
// (guards.hpp), every element of a batch before any result is written. A NaN passes every guard:
// each is an ordered comparison that a NaN makes false.
template <class T>
struct Guards {
    static auto ownership_fraction(T, T shares_outstanding) { return shares_outstanding <= 0.0; }
    static auto return_simple(T, T Pt_prev) { return Pt_prev == 0.0; }
    static auto cost_of_equity(T, T, T S0) { return S0 == 0.0; }
    static auto ddm_gordon_growth(T, T r, T g) { return g >= r; }
    // The Value Line indexes pair the two series entry by entry.
    static bool index_value_line_geo(T, const std::vector<double>& prices_now,
                                     const std::vector<double>& prices_prev) {
        return prices_now.size() != prices_prev.size();
    }
    static bool index_value_line_arith(T, const std::vector<double>& prices_now,
                                       const std::vector<double>& prices_prev) {
        return prices_now.size() != prices_prev.size();
    }
};

template <class T>
struct Formulas {
    static T market_cap(T shares_outstanding, T price) { return shares_outstanding * price; }

    static T ownership_fraction(T shares_owned, T shares_outstanding) { return shares_owned / shares_outstanding; }

    static T return_simple(T Pt, T Pt_prev) {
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

    static T cost_of_equity(T D1, T S1, T S0) { return (D1 + S1) / S0 - 1.0; }

    static T ddm_gordon_growth(T D1, T r, T g) { return D1 / (r - g); }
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
    static double profit_simple(double S0, double ST, double r, double tau, double* partials);
    static double profit_with_costs(double S0, double ST, double r, double tau, double D_tau, double C0,
                                    double* partials);
};

// The profits' rules on T (the series' run one element at a time, on double only): by r and tau
// through the growth of the cost, -S0 e^(r tau) (or C0's) times tau and r, the chain rule's with the
// growth scaled (dual::times_exp), as the forwards' (formulas/forwards.hpp). So the arrays' four
// lanes give double's bits.
template <class T>
struct RulesOn {
    static elementary::Dual<T, 4> profit_simple(T S0, T ST, T r, T tau) {
        using D = elementary::Dual<T, 4>;
        auto result = Formulas<D>::profit_simple(D::parameter(S0, 0), D::parameter(ST, 1), D::parameter(r, 2),
                                                 D::parameter(tau, 3));
        elementary::dual::growth_partials(result.d[2], result.d[3], r, tau, -S0);
        return result;
    }

    static elementary::Dual<T, 6> profit_with_costs(T S0, T ST, T r, T tau, T D_tau, T C0) {
        using D = elementary::Dual<T, 6>;
        auto result = Formulas<D>::profit_with_costs(D::parameter(S0, 0), D::parameter(ST, 1), D::parameter(r, 2),
                                                     D::parameter(tau, 3), D::parameter(D_tau, 4),
                                                     D::parameter(C0, 5));
        elementary::dual::growth_partials(result.d[2], result.d[3], r, tau, -C0);
        return result;
    }
};

}  // namespace ks::equity
