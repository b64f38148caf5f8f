// Evaluates every core function on a fixed, generated corpus of inputs that spans the special
// values (zeros of both signs, infinities, NaNs, subnormals, extremes) and prints one digest of
// the result bits per function (every NaN counted as one value). Builds with different compilers
// and optimisation levels must print the same digests.
#include <ks/equity.hpp>
#include <ks/forwards.hpp>
#include <ks/options.hpp>
#include <ks/rates.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Bounds chosen around the edges of the arithmetic: exp(709.78) is still finite and exp(710.0)
// overflows, exp(-745.2) rounds to zero, and 1.0 + 1e-17 rounds back to 1.0. An entry's index
// comes from a draw modulo the table's length, so adding, removing or moving one changes the
// generated inputs and with them the digests.
const double special_values[] = {
    0.0, -0.0, inf, -inf, nan, -nan, 1.0, -1.0, 0.5, 2.0, 1e-17, -1e-17, 0.05, -0.05, 100.0, 709.78,
    -745.2, 710.0, std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min(), std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
    std::numeric_limits<double>::epsilon(), 1.0 + std::numeric_limits<double>::epsilon(), 12.0, 365.0,
};
// Zero, negative counts and both ends of int are here on purpose, so that refusals and extreme
// exponents are exercised as well as usual counts such as 12 or 365.
const int special_counts[] = {0, 1, -1, 2, 4, 12, -12, 52, 365, std::numeric_limits<int>::max(),
                              std::numeric_limits<int>::min()};

// splitmix64: the same stream on every platform and standard library.
struct Stream {
    // The whole state is this one word, so equal seeds give equal streams.
    std::uint64_t state;
    std::uint64_t next() {
        // The addition wraps modulo 2^64, which is defined for unsigned integers. The state is
        // advanced before it is mixed, so the seed itself is never mixed into an output.
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // The top 53 bits, scaled by 2^-53, convert exactly: the result lies in [0, 1) and is at most
    // 1 - 2^-53, with no rounding that could differ between builds.
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    // An index in 0 to n - 1; n must not be zero. The modulo favours some indices very slightly,
    // which does no harm here, and gives the same index everywhere, which the standard library's
    // distributions do not promise.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

    // Uses two draws on each path, one to choose the kind of value and one to make it, so the
    // position in the stream does not depend on the kind chosen.
    double real() {
        // Of six equally likely outcomes, 0, 1 and 2 have a case each and 3, 4 and 5 share the
        // default, so half of the values are price-like.
        switch (below(6)) {
            case 0:
                return special_values[below(sizeof special_values / sizeof special_values[0])];
            case 1: {  // any bit pattern: every exponent, NaN payloads included
                const std::uint64_t bits = next();
                double value;
                // Copying the bytes reinterprets them without breaking the aliasing rules.
                std::memcpy(&value, &bits, sizeof value);
                return value;
            }
            case 2:  // a rate or a time
                // In [-1, 1): a draw of 0.25 gives -0.5.
                return unit() * 2.0 - 1.0;
            default:  // a price or an amount
                // In [-100, 300): a draw of 0 gives -100 and one of 0.75 gives 200, so about a
                // quarter of these amounts are negative.
                return (unit() - 0.25) * 400.0;
        }
    }
    // Half of the counts come from the table, the rest from the whole 32-bit range. Like real(),
    // it uses two draws either way.
    int count() {
        if (below(2) == 0) return special_counts[below(sizeof special_counts / sizeof special_counts[0])];
        // Keeps the low 32 bits and reads them as two's complement, so 0xffffffff becomes -1.
        return static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(next())));
    }
    std::vector<double> series(std::size_t length) {
        std::vector<double> values(length);
        for (double& value : values) value = real();
        return values;
    }
    // The length, 0 to 6, is drawn before the elements, so empty series occur too.
    std::vector<double> series() { return series(below(7)); }
    template <std::size_t N>
    std::array<double, N> reals() {
        std::array<double, N> values;
        // Filled from index 0 upwards; this order fixes which draw becomes which argument.
        for (double& value : values) value = real();
        return values;
    }
};

// FNV-1a over the bytes of every result, or of the message of every std::invalid_argument.
struct Digest {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    bool dump = false;  // also print every result, to find where two builds differ
    // Bytes are hashed in memory order, so digests are comparable only between machines of the
    // same byte order.
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        if (dump) {
            // Printed from the last byte to the first, so that on a little-endian machine 1.0
            // reads 3ff0000000000000. A message therefore comes out backwards. The hash below does
            // not depend on dump.
            for (std::size_t i = size; i-- > 0;) std::printf("%02x", bytes[i]);
            std::printf("\n");
        }
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    }
    // A NaN counts as one value: IEEE 754 leaves the sign and payload of a NaN result open, and
    // x86 takes them from the first operand, whichever order a compiler gives commuting operands.
    void add(double value) {
        // Done before the bytes are taken, so a dump shows the common NaN too. Zeros are left
        // alone: 0.0 and -0.0 hash differently.
        if (std::isnan(value)) value = std::numeric_limits<double>::quiet_NaN();
        add(&value, sizeof value);
    }
    // Without this overload a bool would convert to double and be hashed as eight bytes instead of
    // its own.
    void add(bool value) { add(&value, sizeof value); }
    // Goes through the double overload, so a NaN in either half is made uniform.
    void add(std::pair<double, double> pair) {
        add(pair.first);
        add(pair.second);
    }
};

// The return type of call picks the overload of add: double, bool or pair.
template <class Call>
void record(Digest& digest, Call call) {
    // Only std::invalid_argument counts as a result. Another exception leaves main and ends the
    // program.
    try {
        // The call finishes before add starts, so one that throws has put nothing into the hash
        // yet.
        digest.add(call());
    } catch (const std::invalid_argument& error) {
        // The wording is part of the digest: a changed message changes it even when the numbers
        // stay the same.
        const std::string message = error.what();
        digest.add(message.data(), message.size());
    }
}

// Each case draws its arguments in sequence (one statement each, so that no compiler may draw
// them in another order), then calls the function.
using Case = void (*)(Stream&, Digest&);

// The position of an entry sets its seed, so inserting one in the middle changes the inputs of
// those after it. Where a case draws n first, both series share that length; index_cap_weighted
// draws two lengths, so unequal ones reach it as well. compound_discrete draws its three reals
// before the count, although m comes before years in the call. The lambdas capture nothing, which
// lets them convert to Case.
const std::pair<const char*, Case> cases[] = {
    {"market_cap", [](Stream& s, Digest& d) { const auto x = s.reals<2>(); record(d, [&] { return ks::equity::market_cap(x[0], x[1]); }); }},
    {"ownership_fraction", [](Stream& s, Digest& d) { const auto x = s.reals<2>(); record(d, [&] { return ks::equity::ownership_fraction(x[0], x[1]); }); }},
    {"return_simple", [](Stream& s, Digest& d) { const auto x = s.reals<2>(); record(d, [&] { return ks::equity::return_simple(x[0], x[1]); }); }},
    {"index_price_weighted", [](Stream& s, Digest& d) { const auto x = s.reals<1>(); const auto v0 = s.series(); record(d, [&] { return ks::equity::index_price_weighted(v0, x[0]); }); }},
    {"index_cap_weighted", [](Stream& s, Digest& d) { const auto x = s.reals<2>(); const auto v0 = s.series(); const auto v1 = s.series(); record(d, [&] { return ks::equity::index_cap_weighted(x[0], v0, v1, x[1]); }); }},
    {"index_value_line_geo", [](Stream& s, Digest& d) { const auto x = s.reals<1>(); const std::size_t n = s.below(7); const auto v0 = s.series(n); const auto v1 = s.series(n); record(d, [&] { return ks::equity::index_value_line_geo(x[0], v0, v1); }); }},
    {"index_value_line_arith", [](Stream& s, Digest& d) { const auto x = s.reals<1>(); const std::size_t n = s.below(7); const auto v0 = s.series(n); const auto v1 = s.series(n); record(d, [&] { return ks::equity::index_value_line_arith(x[0], v0, v1); }); }},
    {"profit_simple", [](Stream& s, Digest& d) { const auto x = s.reals<4>(); record(d, [&] { return ks::equity::profit_simple(x[0], x[1], x[2], x[3]); }); }},
    {"profit_with_costs", [](Stream& s, Digest& d) { const auto x = s.reals<6>(); record(d, [&] { return ks::equity::profit_with_costs(x[0], x[1], x[2], x[3], x[4], x[5]); }); }},
    {"ddm_single_period", [](Stream& s, Digest& d) { const auto x = s.reals<3>(); record(d, [&] { return ks::equity::ddm_single_period(x[0], x[1], x[2]); }); }},
    {"ddm_multi_period", [](Stream& s, Digest& d) { const auto x = s.reals<2>(); const auto v0 = s.series(); record(d, [&] { return ks::equity::ddm_multi_period(v0, x[0], x[1]); }); }},
    {"ddm_infinite", [](Stream& s, Digest& d) { const auto x = s.reals<1>(); const auto v0 = s.series(); record(d, [&] { return ks::equity::ddm_infinite(v0, x[0]); }); }},
    {"cost_of_equity", [](Stream& s, Digest& d) { const auto x = s.reals<3>(); record(d, [&] { return ks::equity::cost_of_equity(x[0], x[1], x[2]); }); }},
    {"ddm_gordon_growth", [](Stream& s, Digest& d) { const auto x = s.reals<3>(); record(d, [&] { return ks::equity::ddm_gordon_growth(x[0], x[1], x[2]); }); }},
    {"payoff_call", [](Stream& s, Digest& d) { const auto x = s.reals<2>(); record(d, [&] { return ks::options::payoff_call(x[0], x[1]); }); }},
    {"payoff_put", [](Stream& s, Digest& d) { const auto x = s.reals<2>(); record(d, [&] { return ks::options::payoff_put(x[0], x[1]); }); }},
    {"payoff_asian_call", [](Stream& s, Digest& d) { const auto x = s.reals<2>(); record(d, [&] { return ks::options::payoff_asian_call(x[0], x[1]); }); }},
    {"payoff_binomial_call", [](Stream& s, Digest& d) { const auto x = s.reals<3>(); record(d, [&] { return ks::options::payoff_binomial_call(x[0], x[1], x[2]); }); }},
    {"hedge_ratio_binomial", [](Stream& s, Digest& d) { const auto x = s.reals<4>(); record(d, [&] { return ks::options::hedge_ratio_binomial(x[0], x[1], x[2], x[3]); }); }},
    {"loan_binomial", [](Stream& s, Digest& d) { const auto x = s.reals<5>(); record(d, [&] { return ks::options::loan_binomial(x[0], x[1], x[2], x[3], x[4]); }); }},
    {"price_binomial_one_period", [](Stream& s, Digest& d) { const auto x = s.reals<5>(); record(d, [&] { return ks::options::price_binomial_one_period(x[0], x[1], x[2], x[3], x[4]); }); }},
    {"price_risk_neutral_one_period", [](Stream& s, Digest& d) { const auto x = s.reals<7>(); record(d, [&] { return ks::options::price_risk_neutral_one_period(x[0], x[1], x[2], x[3], x[4], x[5], x[6]); }); }},
    {"check_put_call_parity", [](Stream& s, Digest& d) { const auto x = s.reals<9>(); record(d, [&] { return ks::options::check_put_call_parity(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8]); }); }},
    {"profit_call", [](Stream& s, Digest& d) { const auto x = s.reals<5>(); record(d, [&] { return ks::options::profit_call(x[0], x[1], x[2], x[3], x[4]); }); }},
    {"forward_price_no_div", [](Stream& s, Digest& d) { const auto x = s.reals<3>(); record(d, [&] { return ks::forwards::forward_price_no_div(x[0], x[1], x[2]); }); }},
    {"forward_price_with_div", [](Stream& s, Digest& d) { const auto x = s.reals<4>(); record(d, [&] { return ks::forwards::forward_price_with_div(x[0], x[1], x[2], x[3]); }); }},
    {"forward_price_cont_yield", [](Stream& s, Digest& d) { const auto x = s.reals<4>(); record(d, [&] { return ks::forwards::forward_price_cont_yield(x[0], x[1], x[2], x[3]); }); }},
    {"compound_discrete", [](Stream& s, Digest& d) { const auto x = s.reals<3>(); const int m = s.count(); record(d, [&] { return ks::rates::compound_discrete(x[0], x[1], m, x[2]); }); }},
    {"compound_continuous", [](Stream& s, Digest& d) { const auto x = s.reals<3>(); record(d, [&] { return ks::rates::compound_continuous(x[0], x[1], x[2]); }); }},
    {"roll_forward_cont", [](Stream& s, Digest& d) { const auto x = s.reals<3>(); record(d, [&] { return ks::rates::roll_forward_cont(x[0], x[1], x[2]); }); }},
    {"roll_back_cont", [](Stream& s, Digest& d) { const auto x = s.reals<3>(); record(d, [&] { return ks::rates::roll_back_cont(x[0], x[1], x[2]); }); }},
    {"nominal_to_continuous", [](Stream& s, Digest& d) { const auto x = s.reals<2>(); record(d, [&] { return ks::rates::nominal_to_continuous(x[0], x[1]); }); }},
    {"continuous_to_nominal", [](Stream& s, Digest& d) { const auto x = s.reals<2>(); record(d, [&] { return ks::rates::continuous_to_nominal(x[0], x[1]); }); }},
};

}  // namespace

int main(int argc, char** argv) {
    // Digests can be compared only between runs with the same number of inputs.
    const long inputs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    const char* dump = argc > 2 ? argv[2] : "";
    std::uint64_t seed = 1;
    for (const auto& [name, run] : cases) {
        // A new stream for each function keeps its inputs independent of how many draws the others
        // use.
        Stream stream{seed++};
        Digest digest;
        digest.dump = std::strcmp(name, dump) == 0;
        // Stream and digest carry over from one input to the next, so the digest depends on the
        // order of the results too.
        for (long i = 0; i < inputs; ++i) run(stream, digest);
        // The cast matches %llx on platforms where std::uint64_t is unsigned long.
        std::printf("%-30s %ld %016llx\n", name, inputs, static_cast<unsigned long long>(digest.hash));
    }
}
