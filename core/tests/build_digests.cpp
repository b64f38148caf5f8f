// Evaluates every core function on a fixed set of generated inputs that spans the special
// values (zeros of both signs, infinities, NaNs, subnormals, extremes) and prints one digest of
// the result bits per function (every NaN counted as one value). Builds with different compilers
// and optimisation levels must print the same digests.
#include <ks/koristar.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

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

// FNV-1a over the bytes of every result, or of the message of every std::invalid_argument.
struct Digest {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    bool dump = false;  // also print every result, to find where two builds differ
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        if (dump) {
            for (std::size_t i = size; i-- > 0;) std::printf("%02x", bytes[i]);
            std::printf("\n");
        }
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    }
    // A NaN counts as one value: IEEE 754 leaves the sign and payload of a NaN result open, and
    // x86 takes them from the first operand, whichever order a compiler gives commuting operands.
    void add(double value) {
        if (std::isnan(value)) value = std::numeric_limits<double>::quiet_NaN();
        add(&value, sizeof value);
    }
    void add(bool value) { add(&value, sizeof value); }
    void add(std::pair<double, double> pair) {
        add(pair.first);
        add(pair.second);
    }
};

template <class Call>
void record(Digest& digest, Call call) {
    try {
        digest.add(call());
    } catch (const std::invalid_argument& error) {
        const std::string message = error.what();
        digest.add(message.data(), message.size());
    }
}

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

    static void run(Stream& s, Digest& d) {
        const auto x = s.reals<count('d')>();
        const int m = count('i') > 0 ? s.count() : 0;
        std::vector<double> v[count('s') + 1];
        const std::size_t n = paired && count('s') > 0 ? s.below(7) : 0;
        for (std::size_t i = 0; i < count('s'); ++i) v[i] = paired ? s.series(n) : s.series();
        call_with(d, x, m, v, std::index_sequence_for<A...>{});
    }

    template <std::size_t... I>
    static void call_with(Digest& d, const std::array<double, count('d')>& x, int m, const std::vector<double>* v,
                          std::index_sequence<I...>) {
        record(d, [&] { return F(argument<A, I>(x, m, v)...); });
    }

    template <typename T, std::size_t I>
    static decltype(auto) argument(const std::array<double, count('d')>& x, int m, const std::vector<double>* v) {
        if constexpr (kind_of<T>() == 'd') return x[rank(I)];
        else if constexpr (kind_of<T>() == 'i') return m;
        else return static_cast<const std::vector<double>&>(v[rank(I)]);
    }
};

using Run = void (*)(Stream&, Digest&);

// Every function of the catalogue, in its order: the seeds follow the order.
#define KS_UNGUARDED false
#define KS_GUARD(condition, refusal) false
#define KS_LENGTHS_GUARD(condition, refusal) true
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...) \
    {#name, &Case<decltype(&ks::area::name), &ks::area::name, guard>::run},
const std::pair<const char*, Run> cases[] = {
#include <ks/catalogue.def>
};
#undef KS_UNGUARDED
#undef KS_GUARD
#undef KS_LENGTHS_GUARD

}  // namespace

int main(int argc, char** argv) {
    const long inputs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    const char* dump = argc > 2 ? argv[2] : "";
    std::uint64_t seed = 1;
    for (const auto& [name, run] : cases) {
        Stream stream{seed++};
        Digest digest;
        digest.dump = std::strcmp(name, dump) == 0;
        for (long i = 0; i < inputs; ++i) run(stream, digest);
        std::printf("%-30s %ld %016llx\n", name, inputs, static_cast<unsigned long long>(digest.hash));
    }
}
