// Forward-mode dual numbers for the sensitivities: a value and its first partial derivatives with
// respect to a formula's N parameters. The value is computed by the very double operations of the
// double function, so it keeps its bits; each partial follows the chain rule operation by
// operation. Include this before the formulas: their qualified elementary:: calls find these
// overloads where the templates are defined. Only the core's own sources include it, so every
// instance is compiled under the core's strict floating-point flags.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "elementary.hpp"

namespace ks::elementary {

namespace dual {

// A factor times a partial, where a partial of exactly 0 (a parameter the operand does not depend
// on) stays 0 even beside an infinite or NaN factor: an overflowing growth leaves the spot's
// partial infinite, not NaN, and never reaches the partials of parameters it does not involve.
inline double times(double factor, double partial) { return partial == 0.0 ? 0.0 : factor * partial; }

}  // namespace dual

template <std::size_t N>
struct Dual {
    double value;
    std::array<double, N> d{};  // d[k]: the derivative by the k-th parameter

    Dual(double constant = 0.0) : value(constant) {}  // NOLINT: constants mix with duals as with doubles
    static Dual parameter(double x, std::size_t k) {
        Dual result(x);
        result.d[k] = 1.0;
        return result;
    }

    // With a constant, only the dual's own partials are scaled: 0 * inf never enters them.
    friend Dual operator+(const Dual& a, const Dual& b) {
        Dual r(a.value + b.value);
        for (std::size_t k = 0; k < N; ++k) r.d[k] = a.d[k] + b.d[k];
        return r;
    }
    friend Dual operator+(const Dual& a, double b) {
        Dual r = a;
        r.value = a.value + b;
        return r;
    }
    friend Dual operator+(double a, const Dual& b) {
        Dual r = b;
        r.value = a + b.value;
        return r;
    }
    friend Dual operator-(const Dual& a, const Dual& b) {
        Dual r(a.value - b.value);
        for (std::size_t k = 0; k < N; ++k) r.d[k] = a.d[k] - b.d[k];
        return r;
    }
    friend Dual operator-(const Dual& a, double b) {
        Dual r = a;
        r.value = a.value - b;
        return r;
    }
    friend Dual operator-(double a, const Dual& b) {
        Dual r(a - b.value);
        for (std::size_t k = 0; k < N; ++k) r.d[k] = -b.d[k];
        return r;
    }
    friend Dual operator-(const Dual& a) {
        Dual r(-a.value);
        for (std::size_t k = 0; k < N; ++k) r.d[k] = -a.d[k];
        return r;
    }
    friend Dual operator*(const Dual& a, const Dual& b) {
        Dual r(a.value * b.value);
        for (std::size_t k = 0; k < N; ++k)
            r.d[k] = dual::times(b.value, a.d[k]) + dual::times(a.value, b.d[k]);
        return r;
    }
    friend Dual operator*(const Dual& a, double b) {
        Dual r(a.value * b);
        for (std::size_t k = 0; k < N; ++k) r.d[k] = dual::times(b, a.d[k]);
        return r;
    }
    friend Dual operator*(double a, const Dual& b) {
        Dual r(a * b.value);
        for (std::size_t k = 0; k < N; ++k) r.d[k] = dual::times(a, b.d[k]);
        return r;
    }
    // (a/b)' = (a' - (a/b) b') / b: one reciprocal shared by every partial.
    friend Dual operator/(const Dual& a, const Dual& b) {
        Dual r(a.value / b.value);
        const double inverse = 1.0 / b.value;
        for (std::size_t k = 0; k < N; ++k)
            r.d[k] = dual::times(inverse, a.d[k] - dual::times(r.value, b.d[k]));
        return r;
    }
    friend Dual operator/(const Dual& a, double b) {
        Dual r(a.value / b);
        for (std::size_t k = 0; k < N; ++k) r.d[k] = a.d[k] == 0.0 ? 0.0 : a.d[k] / b;
        return r;
    }
    friend Dual operator/(double a, const Dual& b) { return Dual(a) / b; }

    // Comparisons (guards, payoffs) look at values only.
    friend bool operator<(const Dual& a, const Dual& b) { return a.value < b.value; }
    friend bool operator>(const Dual& a, const Dual& b) { return a.value > b.value; }
    friend bool operator<=(const Dual& a, const Dual& b) { return a.value <= b.value; }
    friend bool operator>=(const Dual& a, const Dual& b) { return a.value >= b.value; }
    friend bool operator==(const Dual& a, const Dual& b) { return a.value == b.value; }
    friend bool operator!=(const Dual& a, const Dual& b) { return a.value != b.value; }
};

template <std::size_t N>
struct IntegerOf<Dual<N>> {
    using type = int;
};

// The branch taken carries its partials: at a payoff's kink the partials are the taken branch's.
namespace dual {

// One of two doubles by a mask of their bits, with no branch: a payoff's condition on random prices
// would mispredict half of the time.
inline double pick(std::uint64_t mask, double if_true, double if_false) {
    std::uint64_t a, b;
    std::memcpy(&a, &if_true, sizeof a);
    std::memcpy(&b, &if_false, sizeof b);
    const std::uint64_t bits = (a & mask) | (b & ~mask);
    double chosen;
    std::memcpy(&chosen, &bits, sizeof chosen);
    return chosen;
}

}  // namespace dual

template <std::size_t N>
Dual<N> select(bool condition, const Dual<N>& if_true, const Dual<N>& if_false) {
    const std::uint64_t mask = 0 - static_cast<std::uint64_t>(condition);
    Dual<N> r(dual::pick(mask, if_true.value, if_false.value));
    for (std::size_t k = 0; k < N; ++k) r.d[k] = dual::pick(mask, if_true.d[k], if_false.d[k]);
    return r;
}

template <std::size_t N>
Dual<N> exp(const Dual<N>& x) {
    Dual<N> r(exp(x.value));
    for (std::size_t k = 0; k < N; ++k) r.d[k] = dual::times(r.value, x.d[k]);
    return r;
}

template <std::size_t N>
Dual<N> log(const Dual<N>& x) {
    Dual<N> r(log(x.value));
    for (std::size_t k = 0; k < N; ++k) r.d[k] = x.d[k] == 0.0 ? 0.0 : x.d[k] / x.value;
    return r;
}

namespace dual {

// log(1 + x) to a few ulps from x and u = 1 + x rounded (Goldberg's theorem 4): log(u) alone
// would carry the rounding of u, relatively large where x is a small rate.
inline double log_one_plus(double x, double u) {
    if (u == 1.0) return x;
    if (u == std::numeric_limits<double>::infinity()) return u;
    return x * (log(u) / (u - 1.0));
}

// d(x^y)/dx = y x^(y-1), taken as y (x^y / x) but for x = 0, where x^0 = 1 is constant.
inline double pow_by_base(double x, double y, double power) {
    if (x != 0.0) return y * (power / x);
    return y == 0.0 ? 0.0 : y * pow(x, y - 1.0);
}

// d(x^y)/dy = x^y log x, given log x; 0 for a base of 0 and y > 0, where x^y stays 0.
inline double pow_by_exponent(double x, double y, double power, double log_x) {
    return x == 0.0 && y > 0.0 ? 0.0 : power * log_x;
}

template <std::size_t N>
bool varies(const Dual<N>& x) {
    for (std::size_t k = 0; k < N; ++k) {
        if (x.d[k] != 0.0) return true;
    }
    return false;
}

template <std::size_t N>
Dual<N> chain(double value, const Dual<N>& x, double by_x, const Dual<N>& y, double by_y) {
    Dual<N> r(value);
    for (std::size_t k = 0; k < N; ++k) r.d[k] = times(by_x, x.d[k]) + times(by_y, y.d[k]);
    return r;
}

}  // namespace dual

// The log for the exponent's partial is taken only where the exponent varies.
template <std::size_t N>
Dual<N> pow(const Dual<N>& x, const Dual<N>& y) {
    const double power = pow(x.value, y.value);
    const double by_y = dual::varies(y) ? dual::pow_by_exponent(x.value, y.value, power, log(x.value)) : 0.0;
    return dual::chain(power, x, dual::pow_by_base(x.value, y.value, power), y, by_y);
}

template <std::size_t N>
Dual<N> pow_one_plus(const Dual<N>& x, const Dual<N>& y) {
    const double base = 1.0 + x.value;
    const double power = pow(base, y.value);
    const double by_y = dual::varies(y)
                            ? dual::pow_by_exponent(base, y.value, power, dual::log_one_plus(x.value, base))
                            : 0.0;
    return dual::chain(power, x, dual::pow_by_base(base, y.value, power), y, by_y);
}

}  // namespace ks::elementary
