// The rates formulas written once on their scalar type T: double in rates.cpp, which makes them
// the functions of ks/rates.hpp, and four lanes of doubles in the arrays' batches
// (batch_avx2_fma.cpp). Each operation of T is one IEEE operation per element, so every
// instantiation gives the double function's bits.
#pragma once

#include "../elementary.hpp"

namespace ks::rates {

template <class T>
struct Formulas {
    static T compound_discrete(T p0, T r, elementary::Integer<T> m, T years) {
        const T periods_per_year = m;  // exact for every int
        // A double product: no integer overflow, and a fractional number of periods is allowed.
        const T periods = periods_per_year * years;
        return elementary::pow_one_plus(r / periods_per_year, periods) * p0;
    }

    static T compound_continuous(T p0, T r, T t) { return elementary::exp(r * t) * p0; }

    static T roll_forward_cont(T P_t, T r, T tau) { return elementary::exp(r * tau) * P_t; }

    static T roll_back_cont(T P_t, T r, T tau) { return elementary::exp(-(r * tau)) * P_t; }

    // The two conversions use plain log and exp of the rounded arguments, not
    // log1p or expm1: a tiny rate vanishes to 0.0, and that is the documented result.
    static T nominal_to_continuous(T R, T m) { return m * elementary::log(R / m + 1.0); }

    static T continuous_to_nominal(T r, T m) { return m * (elementary::exp(r / m) - 1.0); }
};

// Sensitivities by hand (ks/sensitivities.hpp) where the chain rule through the formula is poor:
// by m, each conversion's derivative is a difference of two nearly equal terms for the small
// r / m of every usual rate, and cancels. Each returns the value and writes the partials.
struct Rules {
    static double nominal_to_continuous(double R, double m, double* partials);
    static double continuous_to_nominal(double r, double m, double* partials);
};

}  // namespace ks::rates
