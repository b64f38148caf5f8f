// Which copy of the correctly rounded functions this processor runs (elementary.hpp).
#include "elementary.hpp"

#if defined(KS_AVX2_FMA_VARIANT)
#include <cpuid.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" {
double koristar_cr_exp_avx2_fma(double x);
double koristar_cr_log_avx2_fma(double x);
double koristar_cr_pow_avx2_fma(double x, double y);
}

namespace {

// AVX2 and FMA in the processor, and the YMM registers saved by the OS (XGETBV).
bool avx2_and_fma() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    if (!(c & bit_FMA) || !(c & bit_AVX) || !(c & bit_OSXSAVE)) return false;
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 6) != 6) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & bit_AVX2) != 0;
}

}  // namespace

namespace ks::elementary {

// KORISTAR_CPU_FEATURES=baseline keeps the baseline copy, to compare the two on one machine.
Functions for_this_processor() {
    // In any case of its letters, as environment switches are commonly written.
    const char* features = std::getenv("KORISTAR_CPU_FEATURES");
    bool baseline = features != nullptr && std::strlen(features) == std::strlen("baseline");
    for (std::size_t i = 0; baseline && features[i] != '\0'; ++i) {
        baseline = std::tolower(static_cast<unsigned char>(features[i])) == "baseline"[i];
    }
    if (!baseline && avx2_and_fma()) {
        return {koristar_cr_exp_avx2_fma, koristar_cr_log_avx2_fma, koristar_cr_pow_avx2_fma, true};
    }
    return {koristar_cr_exp, koristar_cr_log, koristar_cr_pow, false};
}

}  // namespace ks::elementary
#endif
