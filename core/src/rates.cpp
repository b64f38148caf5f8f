#include "ks/rates.hpp"

#include "elementary.hpp"
#include "formulas/rates.hpp"

#include <array>
#include <cmath>
#include <cstddef>

namespace ks::rates {

double compound_discrete(double p0, double r, int m, double years) {
    return Formulas<double>::compound_discrete(p0, r, m, years);
}

double compound_continuous(double p0, double r, double t) {
    return Formulas<double>::compound_continuous(p0, r, t);
}

double roll_forward_cont(double P_t, double r, double tau) {
    return Formulas<double>::roll_forward_cont(P_t, r, tau);
}

double roll_back_cont(double P_t, double r, double tau) {
    return Formulas<double>::roll_back_cont(P_t, r, tau);
}

double nominal_to_continuous(double R, double m) {
    return Formulas<double>::nominal_to_continuous(R, m);
}

double continuous_to_nominal(double r, double m) {
    return Formulas<double>::continuous_to_nominal(r, m);
}

}  // namespace ks::rates

namespace ks::rates {

namespace {

// x^2 (c[0] + c[1] x + c[2] x^2 + ...), by Horner's rule from the last coefficient.
template <std::size_t K>
double squared_times_series(double x, const std::array<double, K>& c) {
    double sum = c[K - 1];
    for (std::size_t j = K - 1; j-- > 0;) {
        sum = sum * x + c[j];
    }
    return x * x * sum;
}

// log(1 + x) - x / (1 + x) = x^2 (1/2 - 2/3 x + 3/4 x^2 - ...): the j-th coefficient (-1)^j (j+1)/(j+2).
// 24 terms leave less than 2^-70 of the sum for |x| < 1/8.
constexpr std::array<double, 24> log_difference = [] {
    std::array<double, 24> c{};
    for (std::size_t j = 0; j < c.size(); ++j) {
        c[j] = (j % 2 == 0 ? 1.0 : -1.0) * static_cast<double>(j + 1) / static_cast<double>(j + 2);
    }
    return c;
}();

// e^x (1 - x) - 1 = -x^2 (1/2! + 2/3! x + 3/4! x^2 + ...): the j-th coefficient -(j+1)/(j+2)!.
// 16 terms leave less than 2^-60 of the sum for |x| < 1/2.
constexpr std::array<double, 16> exp_difference = [] {
    std::array<double, 16> c{};
    double factorial = 2.0;  // (j+2)!, exact in a double up to 17!
    for (std::size_t j = 0; j < c.size(); ++j) {
        c[j] = -static_cast<double>(j + 1) / factorial;
        factorial *= static_cast<double>(j + 3);
    }
    return c;
}();

}  // namespace

double Rules::nominal_to_continuous(double R, double m, double* partials) {
    const double value = Formulas<double>::nominal_to_continuous(R, m);
    const double x = R / m;
    const double base = x + 1.0;
    partials[0] = 1.0 / base;
    partials[1] = std::fabs(x) < 0.125 ? squared_times_series(x, log_difference) : elementary::log(base) - x / base;
    return value;
}

double Rules::continuous_to_nominal(double r, double m, double* partials) {
    const double value = Formulas<double>::continuous_to_nominal(r, m);
    const double x = r / m;
    const double growth = elementary::exp(x);
    partials[0] = growth;
    partials[1] = std::fabs(x) < 0.5 ? squared_times_series(x, exp_difference) : growth * (1.0 - x) - 1.0;
    return value;
}

}  // namespace ks::rates
