// Forward-mode dual numbers for the sensitivities: a value and its first partial derivatives with
// respect to a formula's N parameters, on the formula's scalar type T (double, or the arrays' four
// lanes). The value is computed by the very operations of the plain function, so it keeps its
// bits; each partial follows the chain rule operation by operation, by the same IEEE operations
// on every T. Include this before the formulas (and the lanes before this): their qualified
// elementary:: calls find these overloads where the templates are defined. Only the core's own
// sources include it, so every instance is compiled under the core's strict floating-point flags.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "elementary.hpp"

namespace ks::elementary {

// The per-part rules, on double with branches, on lanes with blends (a comparison of lanes gives
// a mask, which `select` takes and `any` asks of).
namespace dual {

// A factor times a partial, where a partial of exactly 0 (a parameter the operand does not depend
// on) stays 0 even beside an infinite or NaN factor: an overflowing growth leaves the spot's
// partial infinite, not NaN, and never reaches the partials of parameters it does not involve.
inline double times(double factor, double partial) { return partial == 0.0 ? 0.0 : factor * partial; }
template <class T>
T times(T factor, T partial) {
    return select(partial == T(0.0), T(0.0), factor * partial);
}

// A partial over a divisor, 0 staying 0 as in `times`.
inline double over(double partial, double divisor) { return partial == 0.0 ? 0.0 : partial / divisor; }
template <class T>
T over(T partial, T divisor) {
    return select(partial == T(0.0), T(0.0), partial / divisor);
}

// One of two doubles by a mask of their bits, with no branch: a payoff's condition on random prices
// would mispredict half of the time. Lanes blend.
inline double choose(bool condition, double if_true, double if_false) {
    const std::uint64_t mask = 0 - static_cast<std::uint64_t>(condition);
    std::uint64_t a, b;
    std::memcpy(&a, &if_true, sizeof a);
    std::memcpy(&b, &if_false, sizeof b);
    const std::uint64_t bits = (a & mask) | (b & ~mask);
    double chosen;
    std::memcpy(&chosen, &bits, sizeof chosen);
    return chosen;
}
template <class Condition, class T>
T choose(Condition condition, T if_true, T if_false) {
    return select(condition, if_true, if_false);
}

inline bool nonzero(double x) { return x != 0.0; }
template <class T>
bool nonzero(T x) {
    return any(x != T(0.0));
}

// log(1 + x) to a few ulps from x and u = 1 + x rounded (Goldberg's theorem 4): log(u) alone
// would carry the rounding of u, relatively large where x is a small rate.
inline double log_one_plus(double x, double u) {
    if (u == 1.0) return x;
    if (u == std::numeric_limits<double>::infinity()) return u;
    return x * (log(u) / (u - 1.0));
}
template <class T>
T log_one_plus(T x, T u) {
    const T infinity(std::numeric_limits<double>::infinity());
    return select(u == T(1.0), x, select(u == infinity, u, x * (log(u) / (u - 1.0))));
}

// d(x^y)/dx = y x^(y-1), taken as y (x^y / x) but for x = 0, where x^0 = 1 is constant.
inline double pow_by_base(double x, double y, double power) {
    if (x != 0.0) return y * (power / x);
    return y == 0.0 ? 0.0 : y * pow(x, y - 1.0);
}
template <class T>
T pow_by_base(T x, T y, T power) {
    const auto at_zero = x == T(0.0);
    const T by = y * (power / x);
    if (!any(at_zero)) return by;
    return select(at_zero, select(y == T(0.0), T(0.0), y * pow(x, y - 1.0)), by);
}

// d(x^y)/dy = x^y log x, given log x; 0 for a base of 0 and y > 0, where x^y stays 0.
inline double pow_by_exponent(double x, double y, double power, double log_x) {
    return x == 0.0 && y > 0.0 ? 0.0 : power * log_x;
}
template <class T>
T pow_by_exponent(T x, T y, T power, T log_x) {
    return select((x == T(0.0)) & (y > T(0.0)), T(0.0), power * log_x);
}

// A product or quotient of factors far apart in magnitude, as x 2^(600 n): after each step x is
// brought back within 2^-424..2^424 by a power of two, so no intermediate overflows or underflows
// before the end, where the exact result may be a normal double although its factors' partial
// products are not (the partial of a loan's payoff by a price: (Cu - Cd) Sd / ((Su - Sd)^2 (1 + r))).
// Scaling by a power of two is exact, so each step rounds as the plain operation would, on every T.
template <class T>
struct Scaled {
    T x;
    T n;  // a whole number

    explicit Scaled(T value) : Scaled(value, T(0.0)) {}
    // value 2^(600 count), count a whole number
    Scaled(T value, T count) : x(value), n(count) {
        const T magnitude = select(value < T(0.0), -value, value);
        const auto large = magnitude > T(0x1p300);
        const auto small = (magnitude < T(0x1p-300)) & (magnitude != T(0.0));
        x = select(large, value * T(down_factor), select(small, value * T(up_factor), value));
        n = select(large, count + 1.0, select(small, count - 1.0, count));
    }

    Scaled times(T factor) const {
        const Scaled f(factor);
        return Scaled(x * f.x, n + f.n);
    }
    Scaled over(T divisor) const {
        const Scaled f(divisor);
        return Scaled(x / f.x, n - f.n);
    }
    Scaled times(const Scaled& factor) const { return Scaled(x * factor.x, n + factor.n); }
    Scaled over(const Scaled& divisor) const { return Scaled(x / divisor.x, n - divisor.n); }

    // The result, one power of 2^600 at a time toward it: a normal result is never passed through a
    // subnormal or infinite step. A NaN count (a NaN made it) leaves x, itself NaN, as it is.
    T value() const {
        T result = x;
        T count = n;
        for (;;) {
            const T step = select(count > T(0.0), T(1.0), select(count < T(0.0), T(-1.0), T(0.0)));
            if (!nonzero(step)) return result;
            result = select(step > T(0.0), result * T(up_factor),
                            select(step < T(0.0), result * T(down_factor), result));
            count = count - step;
        }
    }

  private:
    static constexpr double up_factor = 0x1p600;
    static constexpr double down_factor = 0x1p-600;
};

// e^x as a Scaled, for the partials that a growth e^x multiplies: where e^x underflows or overflows
// (a finite x beyond -708..708), e^(x - 600 j ln 2) 2^(600 j) for the whole j nearest x / (600 ln 2);
// elsewhere exp(x) itself, its bits. 600 ln 2 is taken in two parts, the first of 48 significant
// bits, so that j times it is exact and so is x less that (Sterbenz: they are within a factor of 2);
// the second part's product, tiny, corrects e^(x - j high) as e (1 + low): e^x to an ulp or two, x's
// own rounding aside (the value has it too), or x_error (product_error) too. Beyond 4096 no product of e^x by a few doubles is a
// normal double: x stops there, so j stays small (10) and so do the steps of `value`.
template <class T>
Scaled<T> scaled_exp(T x, T x_error = T(0.0)) {
    constexpr double high = 0x1.9fe3682cd3be0p+8;  // 600 ln 2 = high + low
    constexpr double low = 0x1.14aa84b6b3b12p-42;
    constexpr double inverse = 0x1.3b295abaa3ffep-9;  // 1 / (600 ln 2), rounded: j need only be near
    constexpr double whole = 0x1.8p52;  // adding and taking it away rounds to a whole number
    const T magnitude = select(x < T(0.0), -x, x);
    const auto beyond = (magnitude >= T(708.0)) & (magnitude <= T(std::numeric_limits<double>::max()));
    const T bounded = select(x > T(4096.0), T(4096.0), select(x < T(-4096.0), T(-4096.0), x));
    const T j = select(beyond, (bounded * T(inverse) + T(whole)) - T(whole), T(0.0));
    const T e = exp(select(beyond, bounded - j * T(high), x));
    return Scaled<T>(select(beyond, e + e * (x_error - j * T(low)), e), j);
}

// a b - fl(a b), exactly (Dekker's product, with no fused operation: each half of 26 bits), or 0
// where a half would overflow: what x = fl(r tau) lost, for a growth e^x beyond a double's range,
// where |x| ulps of it would be a thousand.
template <class T>
T product_error(T a, T b) {
    constexpr double splitter = 0x1p27 + 1.0;
    const T product = a * b;
    const T a_split = T(splitter) * a;
    const T a_high = a_split - (a_split - a);
    const T a_low = a - a_high;
    const T b_split = T(splitter) * b;
    const T b_high = b_split - (b_split - b);
    const T b_low = b - b_high;
    const T error = (((a_high * b_high - product) + a_high * b_low) + a_low * b_high) + a_low * b_low;
    return select((error - error) == T(0.0), error, T(0.0));
}

inline bool finite(double x) { return x - x == 0.0; }
template <class T>
auto finite(T x) {
    return (x - x) == T(0.0);
}

// The partial e^x f1 f2 ... of a formula through its growth e^x (x less what it lost to rounding, as
// scaled_exp takes it): the chain rule's, in its order of
// products, but with e^x scaled (scaled_exp) and each factor taken in a scaled product, so that
// neither e^x nor a product on the way underflows or overflows where the partial is a normal
// double. Where the factors are all finite and nonzero; elsewhere the chain rule's own, with its
// conventions for 0 (`times`) and the special values.
template <class T, class... F>
T times_exp(T chain, T x, T x_error, F... factors) {
    Scaled<T> product = scaled_exp(x, x_error);
    auto regular = finite(x);
    ((product = product.times(T(factors)), regular = regular & finite(T(factors)) & (T(factors) != T(0.0))), ...);
    return select(regular, product.value(), chain);
}

// The partials by a and by b of amount e^(a b) (or of amount e^(-(a b)), `negated`): by_a and
// by_b hold the chain rule's, and each is taken again with its growth scaled (times_exp). The
// continuous growths, the forwards and the profits share this.
template <class T>
void growth_partials(T& by_a, T& by_b, T a, T b, T amount, bool negated = false) {
    const T x = negated ? T(-(a * b)) : T(a * b);
    const T x_error = negated ? T(-product_error(a, b)) : product_error(a, b);
    by_a = times_exp(by_a, x, x_error, negated ? T(-b) : b, amount);
    by_b = times_exp(by_b, x, x_error, negated ? T(-a) : a, amount);
}

// The growth (1 + x)^y for the partials of pow(1 + x, y), given base = 1 + x rounded, log(1 + x)
// (log_one_plus) and the power pow(base, y), as a Scaled: the power itself where it is a normal
// double and the rounding of the base moves it by less than 2^-40 of itself; elsewhere
// e^(y log(1 + x)) (scaled_exp). Where 1 + x rounds, pow is the growth of a nearby rate, and over
// a long y far from the rate's own growth (1 + 1e-169 is 1, and pow(1, y) 1 where
// (1 + 1e-169)^y is e^-580): the partials are of the formula's rate, as the exact ones. Within
// 2^-40 the power is kept, so that the usual rates' partials keep the closed forms' bits (a
// zero's duration). The value keeps pow's.
template <class T>
Scaled<T> growth_one_plus(T x, T base, T y, T power, T log_base) {
    const Scaled<T> exponential = scaled_exp(y * log_base);
    const T x_magnitude = select(x < T(0.0), -x, x);
    const T magnitude = select(power < T(0.0), -power, power);
    const T smallest(std::numeric_limits<double>::min());
    const T largest(std::numeric_limits<double>::max());
    const auto normal = (magnitude >= smallest) & (magnitude <= largest);
    // y (x - (base - 1)): how far, relatively, pow's growth is from the rate's own; NaN where the
    // base is exact and y infinite, which keeps the power.
    const T drift = y * (x - (base - 1.0));
    const T drift_magnitude = select(drift < T(0.0), -drift, drift);
    const auto rounded = (drift_magnitude > T(0x1p-40)) & (x_magnitude < T(1.0));
    const Scaled<T> own(power);
    const auto plain = select(rounded, T(0.0), select(normal, T(1.0), T(0.0))) == T(1.0);
    return Scaled<T>(select(plain, own.x, exponential.x), select(plain, own.n, exponential.n));
}

// B c d(x^y)/dx, the factors B and c and the power x^y (a Scaled: growth_one_plus) taken in the
// product, scaled: y x^y / x underflows or overflows where the partial, a product of it by an
// amount, is a normal double.
template <class T>
T times_pow_by_base(T factor, T scale, T x, T y, const Scaled<T>& power) {
    const T by = Scaled<T>(factor).times(scale).times(y).times(power).over(x).value();
    const T at_zero = select(y == T(0.0), T(0.0), Scaled<T>(factor).times(scale).times(y * pow(x, y - 1.0)).value());
    return select(x == T(0.0), at_zero, by);
}

// B c d(x^y)/dy = B c x^y log x, given log x, scaled; 0 for a base of 0 and y > 0, where x^y
// stays 0.
template <class T>
T times_pow_by_exponent(T factor, T scale, T x, T y, const Scaled<T>& power, T log_x) {
    const T by = Scaled<T>(factor).times(scale).times(power).times(log_x).value();
    return select((x == T(0.0)) & (y > T(0.0)), T(0.0), by);
}

}  // namespace dual

template <class T, std::size_t N>
struct Dual {
    T value;
    std::array<T, N> d;  // d[k]: the derivative by the k-th parameter

    Dual() : Dual(0.0) {}
    // Constants (a double, the lanes' int) mix with duals as with T: their partials are 0.
    template <class C, std::enable_if_t<std::is_constructible_v<T, C>, int> = 0>
    Dual(C constant) : value(T(constant)) {  // NOLINT
        d.fill(T(0.0));
    }
    static Dual parameter(T x, std::size_t k) {
        Dual result(x);
        result.d[k] = T(1.0);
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
        for (std::size_t k = 0; k < N; ++k) r.d[k] = dual::times(b.value, a.d[k]) + dual::times(a.value, b.d[k]);
        return r;
    }
    friend Dual operator*(const Dual& a, double b) {
        Dual r(a.value * b);
        for (std::size_t k = 0; k < N; ++k) r.d[k] = dual::times(T(b), a.d[k]);
        return r;
    }
    friend Dual operator*(double a, const Dual& b) {
        Dual r(a * b.value);
        for (std::size_t k = 0; k < N; ++k) r.d[k] = dual::times(T(a), b.d[k]);
        return r;
    }
    // (a/b)' = (a' - (a/b) b') / b: one reciprocal shared by every partial.
    friend Dual operator/(const Dual& a, const Dual& b) {
        Dual r(a.value / b.value);
        const T inverse = 1.0 / b.value;
        for (std::size_t k = 0; k < N; ++k) {
            r.d[k] = dual::times(inverse, a.d[k] - dual::times(r.value, b.d[k]));
        }
        return r;
    }
    friend Dual operator/(const Dual& a, double b) {
        Dual r(a.value / b);
        for (std::size_t k = 0; k < N; ++k) r.d[k] = dual::over(a.d[k], T(b));
        return r;
    }
    friend Dual operator/(double a, const Dual& b) { return Dual(a) / b; }

    // Comparisons (guards, payoffs) look at values only: a bool on double, a mask on lanes.
    friend auto operator<(const Dual& a, const Dual& b) { return a.value < b.value; }
    friend auto operator>(const Dual& a, const Dual& b) { return a.value > b.value; }
    friend auto operator<=(const Dual& a, const Dual& b) { return a.value <= b.value; }
    friend auto operator>=(const Dual& a, const Dual& b) { return a.value >= b.value; }
    friend auto operator==(const Dual& a, const Dual& b) { return a.value == b.value; }
    friend auto operator!=(const Dual& a, const Dual& b) { return a.value != b.value; }
};

namespace dual {

// Where each argument's partial goes, for a formula on D: the count of D parameters before it.
template <class D, class... A>
constexpr std::array<std::size_t, sizeof...(A)> slots() {
    std::array<std::size_t, sizeof...(A)> slot{};
    std::size_t next = 0;
    std::size_t i = 0;
    ((slot[i++] = next, next += std::is_same_v<A, D> ? 1 : 0), ...);
    return slot;
}

}  // namespace dual

template <class T, std::size_t N>
struct IntegerOf<Dual<T, N>> {
    using type = Integer<T>;
};

// The branch taken carries its partials: at a payoff's kink the partials are the taken branch's.
template <class Condition, class T, std::size_t N>
Dual<T, N> select(Condition condition, const Dual<T, N>& if_true, const Dual<T, N>& if_false) {
    Dual<T, N> r(dual::choose(condition, if_true.value, if_false.value));
    for (std::size_t k = 0; k < N; ++k) r.d[k] = dual::choose(condition, if_true.d[k], if_false.d[k]);
    return r;
}

template <class T, std::size_t N>
Dual<T, N> exp(const Dual<T, N>& x) {
    Dual<T, N> r(exp(x.value));
    for (std::size_t k = 0; k < N; ++k) r.d[k] = dual::times(r.value, x.d[k]);
    return r;
}

template <class T, std::size_t N>
Dual<T, N> log(const Dual<T, N>& x) {
    Dual<T, N> r(log(x.value));
    for (std::size_t k = 0; k < N; ++k) r.d[k] = dual::over(x.d[k], x.value);
    return r;
}

namespace dual {

// A rule's result on double as ks/sensitivities.hpp takes it: the value returned, the partials
// written.
template <std::size_t N>
double written(const Dual<double, N>& result, double* partials) {
    for (std::size_t k = 0; k < N; ++k) partials[k] = result.d[k];
    return result.value;
}

template <class T, std::size_t N>
bool varies(const Dual<T, N>& x) {
    bool varying = false;
    for (std::size_t k = 0; k < N; ++k) varying = varying || nonzero(x.d[k]);
    return varying;
}

template <class T, std::size_t N>
Dual<T, N> chain(T value, const Dual<T, N>& x, T by_x, const Dual<T, N>& y, T by_y) {
    Dual<T, N> r(value);
    for (std::size_t k = 0; k < N; ++k) r.d[k] = times(by_x, x.d[k]) + times(by_y, y.d[k]);
    return r;
}

}  // namespace dual

// The log for the exponent's partial is taken only where the exponent varies.
template <class T, std::size_t N>
Dual<T, N> pow(const Dual<T, N>& x, const Dual<T, N>& y) {
    const T power = pow(x.value, y.value);
    const T by_y = dual::varies(y) ? dual::pow_by_exponent(x.value, y.value, power, log(x.value)) : T(0.0);
    return dual::chain(power, x, dual::pow_by_base(x.value, y.value, power), y, by_y);
}

template <class T, std::size_t N>
Dual<T, N> pow_one_plus(const Dual<T, N>& x, const Dual<T, N>& y) {
    const T base = 1.0 + x.value;
    const T power = pow(base, y.value);
    const T by_y =
        dual::varies(y) ? dual::pow_by_exponent(base, y.value, power, dual::log_one_plus(x.value, base)) : T(0.0);
    return dual::chain(power, x, dual::pow_by_base(base, y.value, power), y, by_y);
}

}  // namespace ks::elementary
