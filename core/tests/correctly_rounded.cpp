// The core's exp, log and pow against MPFR, on the arguments the formulas themselves pass them.
// The program is linked with --wrap for the correctly rounded functions (each copy, where there
// are two), so that every call a formula makes passes through a recorder here on its way to the
// real function; the baseline copy is also checked on the arguments the other one was given. Each
// function of the catalogue is called on its generated arguments until it has passed at least
// the asked number of calls that reach them (10^6 unless told; a function that reaches none in
// its first 10^5 calls has none), and every recorded result must be MPFR's correctly rounded one,
// bit for bit (any NaN for a NaN). CORE-MATH's pow must also never have met a case it did not
// expect. Where the processor has AVX2 and FMA, the four-lane exp, log and pow of the arrays'
// loops are checked too, on the same arguments taken four at a time.
#include "../src/elementary.hpp"
#include "generated_calls.hpp"

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

extern "C" {
double __real_koristar_cr_exp(double x);
double __real_koristar_cr_log(double x);
double __real_koristar_cr_pow(double x, double y);
extern unsigned long koristar_cr_pow_unexpected_cases;
#if defined(KS_AVX2_FMA_VARIANT)
double __real_koristar_cr_exp_avx2_fma(double x);
double __real_koristar_cr_log_avx2_fma(double x);
double __real_koristar_cr_pow_avx2_fma(double x, double y);
extern unsigned long koristar_cr_pow_unexpected_cases_avx2_fma;
#else
unsigned long koristar_cr_pow_unexpected_cases_avx2_fma = 0;
#endif
}

#if defined(KS_AVX2_FMA_VARIANT)
#include <immintrin.h>
extern "C" {
__m256d koristar_cr_exp_4lanes_avx2_fma(__m256d x);
__m256d koristar_cr_log_4lanes_avx2_fma(__m256d x);
__m256d koristar_cr_pow_4lanes_avx2_fma(__m256d x, __m256d y);
}
#endif

namespace {

enum class Elementary { exp, log, pow };
const char* const names[] = {"exp", "log", "pow"};

struct Seen {
    Elementary function;
    double x, y, result;
};
std::vector<Seen> seen;  // the calls since the last check

bool signaling(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return std::isnan(x) && !(bits & (std::uint64_t{1} << 51));
}

double correctly_rounded(Elementary function, double x, double y) {
    // IEEE 754: an operation on a signaling NaN gives a quiet NaN (even pow(1, y)); MPFR has
    // no signaling NaNs.
    if (signaling(x) || (function == Elementary::pow && signaling(y))) return std::nan("");
    mpfr_t a, b, r;
    mpfr_inits2(53, a, b, r, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_set_d(b, y, MPFR_RNDN);
    int inexact = 0;
    switch (function) {
        case Elementary::exp: inexact = mpfr_exp(r, a, MPFR_RNDN); break;
        case Elementary::log: inexact = mpfr_log(r, a, MPFR_RNDN); break;
        case Elementary::pow: inexact = mpfr_pow(r, a, b, MPFR_RNDN); break;
    }
    mpfr_subnormalize(r, inexact, MPFR_RNDN);  // the exponent range is a double's (main)
    const double result = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
    return result;
}

bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// The four-lane copies on the arguments of four recorded calls of one function; built for AVX2
// alone, and called only where the core runs its AVX2 copy.
struct Lanes {
    double x[4], y[4], expected[4];
    int count = 0;
};
#if defined(KS_AVX2_FMA_VARIANT)
__attribute__((target("avx2,fma"))) void four_lanes(Elementary function, const Lanes& lanes,
                                                    double* results) {
    const __m256d x = _mm256_loadu_pd(lanes.x);
    const __m256d y = _mm256_loadu_pd(lanes.y);
    const __m256d r = function == Elementary::exp   ? koristar_cr_exp_4lanes_avx2_fma(x)
                      : function == Elementary::log ? koristar_cr_log_4lanes_avx2_fma(x)
                                                    : koristar_cr_pow_4lanes_avx2_fma(x, y);
    _mm256_storeu_pd(results, r);
}
#endif

}  // namespace

double baseline(Elementary function, double x, double y) {
    switch (function) {
        case Elementary::exp: return __real_koristar_cr_exp(x);
        case Elementary::log: return __real_koristar_cr_log(x);
        case Elementary::pow: return __real_koristar_cr_pow(x, y);
    }
    return 0.0;
}

extern "C" {
#define KS_RECORDED(name, function, real)                                \
    double __wrap_##name(double x) {                                     \
        const double result = real(x);                                   \
        seen.push_back({Elementary::function, x, 0.0, result});          \
        return result;                                                   \
    }
#define KS_RECORDED_POW(name, real)                                      \
    double __wrap_##name(double x, double y) {                           \
        const double result = real(x, y);                                \
        seen.push_back({Elementary::pow, x, y, result});                 \
        return result;                                                   \
    }
KS_RECORDED(koristar_cr_exp, exp, __real_koristar_cr_exp)
KS_RECORDED(koristar_cr_log, log, __real_koristar_cr_log)
KS_RECORDED_POW(koristar_cr_pow, __real_koristar_cr_pow)
#if defined(KS_AVX2_FMA_VARIANT)
KS_RECORDED(koristar_cr_exp_avx2_fma, exp, __real_koristar_cr_exp_avx2_fma)
KS_RECORDED(koristar_cr_log_avx2_fma, log, __real_koristar_cr_log_avx2_fma)
KS_RECORDED_POW(koristar_cr_pow_avx2_fma, __real_koristar_cr_pow_avx2_fma)
#endif
}

int main(int argc, char** argv) {
    const long wanted = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    mpfr_set_emin(-1073);  // a double's exponent range, subnormals included
    mpfr_set_emax(1024);
#if defined(KS_AVX2_FMA_VARIANT)
    std::printf("the formulas call the %s copy; the baseline copy is checked on the same arguments\n",
                ks::elementary::chosen().exp == __wrap_koristar_cr_exp_avx2_fma ? "AVX2 and FMA" : "baseline");
#endif
    int failures = 0;
    std::uint64_t seed = 1000;  // other draws than the digests'
    generated_calls::each_case([&](const char* name, auto function) {
        generated_calls::Stream stream{seed++};
        auto sink = [](auto call) {
            try {
                call();
            } catch (const std::invalid_argument&) {
            }
        };
        long arguments[3] = {0, 0, 0}, wrong = 0, reaching = 0, in_lanes = 0;
        [[maybe_unused]] Lanes lanes[3];
        for (long calls = 0; reaching < wanted; ++calls) {
            if (calls == 100000 && reaching == 0) return;  // no exp, log or pow in it
            function.run(stream, sink);
            reaching += !seen.empty();
            for (const Seen& s : seen) {
                ++arguments[static_cast<int>(s.function)];
                const double expected = correctly_rounded(s.function, s.x, s.y);
                const double other = baseline(s.function, s.x, s.y);
                if ((!same(s.result, expected) || !same(other, expected)) && wrong++ < 5) {
                    std::printf("error: %s: %s(%a, %a) = %a (baseline copy %a), correctly rounded %a\n", name,
                                names[static_cast<int>(s.function)], s.x, s.y, s.result, other, expected);
                }
#if defined(KS_AVX2_FMA_VARIANT)
                Lanes& four = lanes[static_cast<int>(s.function)];
                if (!ks::elementary::chosen().avx2_fma) continue;
                four.x[four.count] = s.x;
                four.y[four.count] = s.y;
                four.expected[four.count] = expected;
                if (++four.count < 4) continue;
                four.count = 0;
                double results[4];
                four_lanes(s.function, four, results);
                for (int k = 0; k < 4; ++k, ++in_lanes) {
                    if (!same(results[k], four.expected[k]) && wrong++ < 5) {
                        std::printf("error: %s: four-lane %s(%a, %a) = %a, correctly rounded %a\n", name,
                                    names[static_cast<int>(s.function)], four.x[k], four.y[k], results[k],
                                    four.expected[k]);
                    }
                }
#endif
            }
            seen.clear();
        }
        std::printf("%-30s exp %8ld  log %8ld  pow %8ld arguments (%8ld in four lanes): %s\n", name,
                    arguments[0], arguments[1], arguments[2], in_lanes, wrong ? "WRONG" : "each correctly rounded");
        failures += wrong != 0;
    });
    // log near 1, where its first step's absolute error bound leaves the rounding to the second
    // step: 1 + r/m for usual rates and compounding counts, and 1 + a tiny offset of either sign.
    {
        generated_calls::Stream stream{999};
        const double counts[] = {1.0, 2.0, 4.0, 12.0, 52.0, 365.0};
        long wrong = 0;
        for (long i = 0; i < wanted; ++i) {
            const double x = i % 2 == 0 ? (0.01 + 0.07 * stream.unit()) / counts[stream.below(6)] + 1.0
                                        : 1.0 + (stream.unit() - 0.5) * 0x1p-20;
            const double expected = correctly_rounded(Elementary::log, x, 0.0);
            // The baseline copy, then the AVX2 copy and the four lanes (each lane given x).
            double results[6] = {__real_koristar_cr_log(x)};
            int computed = 1;
#if defined(KS_AVX2_FMA_VARIANT)
            results[computed++] = __real_koristar_cr_log_avx2_fma(x);
            if (ks::elementary::chosen().avx2_fma) {
                Lanes four;
                four.x[0] = four.x[1] = four.x[2] = four.x[3] = x;
                four_lanes(Elementary::log, four, results + computed);
                computed += 4;
            }
#endif
            for (int k = 0; k < computed; ++k) {
                const double result = results[k];
                if (!same(result, expected) && wrong++ < 5) {
                    std::printf("error: log(%a) = %a, correctly rounded %a\n", x, result, expected);
                }
            }
        }
        std::printf("%-30s log %8ld arguments near 1: %s\n", "(log alone)", wanted,
                    wrong ? "WRONG" : "each correctly rounded");
        failures += wrong != 0;
    }
    const unsigned long unexpected = koristar_cr_pow_unexpected_cases + koristar_cr_pow_unexpected_cases_avx2_fma;
    if (unexpected != 0) {
        std::printf("error: pow met %lu cases CORE-MATH did not expect\n", unexpected);
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
