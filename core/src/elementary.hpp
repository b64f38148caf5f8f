// The exp, log and pow of the formulas, in one place. By default they are CORE-MATH's correctly
// rounded functions (third_party/core-math): each argument has one right answer, so every
// compiler, CPU, C library and OS gives the same bits. KORISTAR_LIBM=platform (a CMake option,
// for comparison) takes the C library's instead, whose last bit differs between libms and CPUs.
#pragma once

#if defined(KS_PLATFORM_LIBM)
#include <cmath>
#else
extern "C" {
double koristar_cr_exp(double x);
double koristar_cr_log(double x);
double koristar_cr_pow(double x, double y);
}
#endif

namespace ks::elementary {

#if defined(KS_PLATFORM_LIBM)
inline double exp(double x) { return std::exp(x); }
inline double log(double x) { return std::log(x); }
inline double pow(double x, double y) { return std::pow(x, y); }
#elif defined(KS_AVX2_FMA_VARIANT)
// The copy for the processor at hand (elementary.cpp), chosen on the first call: both give the
// same bits.
struct Functions {
    double (*exp)(double);
    double (*log)(double);
    double (*pow)(double, double);
    bool avx2_fma;  // the AVX2 and FMA copy: the arrays' batches take four lanes at a time
};
Functions for_this_processor();
inline const Functions& chosen() {
    static const Functions functions = for_this_processor();
    return functions;
}
inline double exp(double x) { return chosen().exp(x); }
inline double log(double x) { return chosen().log(x); }
inline double pow(double x, double y) { return chosen().pow(x, y); }
#else
inline double exp(double x) { return koristar_cr_exp(x); }
inline double log(double x) { return koristar_cr_log(x); }
inline double pow(double x, double y) { return koristar_cr_pow(x, y); }
#endif

// The integer of a formula on scalar type T: int beside double (the lanes type has its own).
template <class T>
struct IntegerOf {
    using type = int;
};
template <class T>
using Integer = typename IntegerOf<T>::type;

// The growth of a rate x over y periods, pow(1 + x, y): a function of its own so that the
// sensitivities can take log(1 + x) from x itself, not from 1 + x rounded.
inline double pow_one_plus(double x, double y) { return pow(1.0 + x, y); }

// A formula's choice between two values, spelled so that four lanes can make it too.
inline double select(bool condition, double if_true, double if_false) {
    return condition ? if_true : if_false;
}

}  // namespace ks::elementary
