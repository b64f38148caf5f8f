// The rates formulas written once on their scalar type T: double in rates.cpp, which makes them
// the functions of ks/rates.hpp, and four lanes of doubles in the arrays' batches
// (batch_avx2_fma.cpp). Each operation of T is one IEEE operation per element, so every
// instantiation gives the double function's bits.
#pragma once

#include <array>
#include <cstddef>

#include "../dual.hpp"
#include "../elementary.hpp"

namespace ks::rates {

// Nothing of this area refuses an element (formulas/equity.hpp has guards).
template <class T>
struct Guards {};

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
// r / m of every usual rate, and cancels; near 0 it is taken from its series instead. Written on
// T as the formulas are, so the arrays' four lanes give double's bits: each gives the value (the
// formula's own) and the partials by the rate and by m. Both branches are computed, as lanes
// must, and the series' side chosen by a mask; NaN takes the closed form.
template <class T>
struct RulesOn {
    static elementary::Dual<T, 2> nominal_to_continuous(T R, T m) {
        elementary::Dual<T, 2> result(Formulas<T>::nominal_to_continuous(R, m));
        const T x = R / m;
        const T base = x + 1.0;
        result.d[0] = 1.0 / base;
        // log(1 + x) - x / (1 + x) = x^2 (1/2 - 2/3 x + 3/4 x^2 - ...)
        result.d[1] = elementary::select((x < 0.125) & (x > -0.125), squared_times_series(x, log_difference),
                                         elementary::log(base) - x / base);
        return result;
    }

    static elementary::Dual<T, 2> continuous_to_nominal(T r, T m) {
        elementary::Dual<T, 2> result(Formulas<T>::continuous_to_nominal(r, m));
        const T x = r / m;
        const T growth = elementary::exp(x);
        result.d[0] = growth;
        // e^x (1 - x) - 1 = -x^2 (1/2! + 2/3! x + 3/4! x^2 + ...)
        // Where e^x underflows to 0, e^x (1 - x) is 0 in the limit: 0 * inf would make it NaN.
        const T decay = elementary::select(growth == T(0.0), T(0.0), growth * (1.0 - x));
        result.d[1] = elementary::select((x < 0.5) & (x > -0.5), squared_times_series(x, exp_difference),
                                         decay - 1.0);
        return result;
    }

    // By r and years through the growth (1 + r/m)^(m years), its partials by base and exponent
    // scaled with p0 (the chain rule's inner y (1 + x)^y / (1 + x) underflows or overflows where
    // the partial is a normal double), the growth the rate's own (dual::growth_one_plus); the
    // conventions at a base of 0 are the dual numbers'.
    static elementary::Dual<T, 3> compound_discrete(T p0, T r, elementary::Integer<T> m, T years) {
        elementary::Dual<T, 3> result(Formulas<T>::compound_discrete(p0, r, m, years));
        const T periods_per_year = m;
        const T periods = periods_per_year * years;
        const T x = r / periods_per_year;
        const T base = 1.0 + x;
        const T log_base = elementary::dual::log_one_plus(x, base);
        const auto growth =
            elementary::dual::growth_one_plus(x, base, periods, elementary::pow(base, periods), log_base);
        result.d[0] = growth.value();
        result.d[1] = elementary::dual::times_pow_by_base(p0, 1.0 / periods_per_year, base, periods, growth);
        result.d[2] = elementary::dual::times_pow_by_exponent(p0, periods_per_year, base, periods, growth, log_base);
        return result;
    }

    // The continuous growths e^(r t) P: by r and t through e^(r t) times t P and r P, where e^(r t)
    // may underflow or overflow, or t e^(r t), while the partial is a normal double; each of those
    // two partials is the chain rule's with the growth scaled (dual::times_exp).
    static elementary::Dual<T, 3> compound_continuous(T p0, T r, T t) {
        auto result = Formulas<D<3>>::compound_continuous(D<3>::parameter(p0, 0), D<3>::parameter(r, 1),
                                                           D<3>::parameter(t, 2));
        elementary::dual::growth_partials(result.d[1], result.d[2], r, t, p0);
        return result;
    }

    static elementary::Dual<T, 3> roll_forward_cont(T P_t, T r, T tau) {
        auto result = Formulas<D<3>>::roll_forward_cont(D<3>::parameter(P_t, 0), D<3>::parameter(r, 1),
                                                         D<3>::parameter(tau, 2));
        elementary::dual::growth_partials(result.d[1], result.d[2], r, tau, P_t);
        return result;
    }

    static elementary::Dual<T, 3> roll_back_cont(T P_t, T r, T tau) {
        auto result = Formulas<D<3>>::roll_back_cont(D<3>::parameter(P_t, 0), D<3>::parameter(r, 1),
                                                      D<3>::parameter(tau, 2));
        elementary::dual::growth_partials(result.d[1], result.d[2], r, tau, P_t, true);
        return result;
    }

  private:
    template <std::size_t N>
    using D = elementary::Dual<T, N>;

    // x^2 (c[0] + c[1] x + c[2] x^2 + ...), by Horner's rule from the last coefficient.
    template <std::size_t K>
    static T squared_times_series(T x, const std::array<double, K>& c) {
        T sum = c[K - 1];
        for (std::size_t j = K - 1; j-- > 0;) {
            sum = sum * x + c[j];
        }
        return x * x * sum;
    }

    // The j-th coefficient of log(1 + x) - x / (1 + x) over x^2: (-1)^j (j+1)/(j+2). 24 terms
    // leave less than 2^-70 of the sum for |x| < 1/8.
    static constexpr std::array<double, 24> log_difference = [] {
        std::array<double, 24> c{};
        for (std::size_t j = 0; j < c.size(); ++j) {
            c[j] = (j % 2 == 0 ? 1.0 : -1.0) * static_cast<double>(j + 1) / static_cast<double>(j + 2);
        }
        return c;
    }();

    // The j-th coefficient of e^x (1 - x) - 1 over x^2: -(j+1)/(j+2)!. 16 terms leave less than
    // 2^-60 of the sum for |x| < 1/2.
    static constexpr std::array<double, 16> exp_difference = [] {
        std::array<double, 16> c{};
        double factorial = 2.0;  // (j+2)!, exact in a double up to 17!
        for (std::size_t j = 0; j < c.size(); ++j) {
            c[j] = -static_cast<double>(j + 1) / factorial;
            factorial *= static_cast<double>(j + 3);
        }
        return c;
    }();
};

// The rules on double, for ks/sensitivities.hpp: the value returned, the partials written.
struct Rules {
    static double compound_discrete(double p0, double r, int m, double years, double* partials);
    static double nominal_to_continuous(double R, double m, double* partials);
    static double continuous_to_nominal(double r, double m, double* partials);
    static double compound_continuous(double p0, double r, double t, double* partials);
    static double roll_forward_cont(double P_t, double r, double tau, double* partials);
    static double roll_back_cont(double P_t, double r, double tau, double* partials);
};

}  // namespace ks::rates
