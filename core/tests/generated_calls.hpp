// The generated calls of the C++ checks: a fixed stream of arguments per function that spans
// the special values (zeros of both signs, infinities, NaNs, subnormals, extremes), rates, times
// and amounts, and one call of a function of the catalogue per draw.
#pragma once

#include <ks/koristar.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace generated_calls {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

const double special_values[] = {
    0.0, -0.0, inf, -inf, nan, -nan, 1.0, -1.0, 0.5, 2.0, 1e-17, -1e-17, 0.05, -0.05, 100.0, 709.78,
    -745.2, 710.0, std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min(), std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
    std::numeric_limits<double>::epsilon(), 1.0 + std::numeric_limits<double>::epsilon(), 12.0, 365.0,
};
const int special_counts[] = {0, 1, -1, 2, 4, 12, -12, 52, 365, std::numeric_limits<int>::max(),
                              std::numeric_limits<int>::min()};

// splitmix64: the same stream on every platform and standard library.
struct Stream {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

    double real() {
        switch (below(6)) {
            case 0:
                return special_values[below(sizeof special_values / sizeof special_values[0])];
            case 1: {  // any bit pattern: every exponent, NaN payloads included
                const std::uint64_t bits = next();
                double value;
                std::memcpy(&value, &bits, sizeof value);
                return value;
            }
            case 2:  // a rate or a time
                return unit() * 2.0 - 1.0;
            default:  // a price or an amount
                return (unit() - 0.25) * 400.0;
        }
    }
    int count() {
        if (below(2) == 0) return special_counts[below(sizeof special_counts / sizeof special_counts[0])];
        return static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(next())));
    }
    std::vector<double> series(std::size_t length) {
        std::vector<double> values(length);
        for (double& value : values) value = real();
        return values;
    }
    std::vector<double> series() { return series(below(7)); }
    template <std::size_t N>
    std::array<double, N> reals() {
        std::array<double, N> values;
        for (double& value : values) value = real();
        return values;
    }
};

// A case draws its arguments in sequence: the doubles, then the count, then the series (each of
// a length of its own, or of one length where the function pairs them up). One statement each,
// so that no compiler may draw them in another order; then it calls the function.
template <typename T>
constexpr char kind_of() {
    if constexpr (std::is_same_v<T, double>) return 'd';
    else if constexpr (std::is_same_v<T, int>) return 'i';
    else return 's';
}

template <typename Signature, Signature F, bool paired>
struct Case;

template <typename R, typename... A, R (*F)(A...), bool paired>
struct Case<R (*)(A...), F, paired> {
    static constexpr char kinds[] = {kind_of<A>()...};

    // The position of parameter i among the parameters of its kind.
    static constexpr std::size_t rank(std::size_t i) {
        std::size_t rank = 0;
        for (std::size_t j = 0; j < i; ++j) rank += kinds[j] == kinds[i];
        return rank;
    }
    static constexpr std::size_t count(char kind) {
        std::size_t count = 0;
        for (char k : kinds) count += k == kind;
        return count;
    }

    // Draws one call's arguments and hands the call to sink, which makes it.
    template <class Sink>
    static void run(Stream& s, Sink& sink) {
        auto call = [&sink](const auto&... arguments) { sink([&] { return F(arguments...); }); };
        draw(s, call);
    }

    // Draws one call's arguments and hands them to sink, in parameter order.
    template <class Sink>
    static void draw(Stream& s, Sink& sink) {
        const auto x = s.reals<count('d')>();
        const int m = count('i') > 0 ? s.count() : 0;
        std::vector<double> v[count('s') + 1];
        const std::size_t n = paired && count('s') > 0 ? s.below(7) : 0;
        for (std::size_t i = 0; i < count('s'); ++i) v[i] = paired ? s.series(n) : s.series();
        hand(sink, x, m, v, std::index_sequence_for<A...>{});
    }

    template <class Sink, std::size_t... I>
    static void hand(Sink& sink, const std::array<double, count('d')>& x, int m, const std::vector<double>* v,
                     std::index_sequence<I...>) {
        sink(argument<A, I>(x, m, v)...);
    }

    template <typename T, std::size_t I>
    static decltype(auto) argument(const std::array<double, count('d')>& x, int m, const std::vector<double>* v) {
        if constexpr (kind_of<T>() == 'd') return x[rank(I)];
        else if constexpr (kind_of<T>() == 'i') return m;
        else return static_cast<const std::vector<double>&>(v[rank(I)]);
    }
};

// Every function of the catalogue, in its order, as (name, the function's Case): each_case
// calls visit(name, Case{}) for each; Case::run(stream, sink) makes one call.
template <class Visit>
void each_case(Visit&& visit) {
#define KS_UNGUARDED false
#define KS_GUARD(condition, refusal) false
#define KS_LENGTHS_GUARD(condition, refusal) true
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...) \
    visit(#name, Case<decltype(&ks::area::name), &ks::area::name, guard>{});
#include <ks/catalogue.def>
#undef KS_UNGUARDED
#undef KS_GUARD
#undef KS_LENGTHS_GUARD
}

}  // namespace generated_calls
