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
#else
inline double exp(double x) { return koristar_cr_exp(x); }
inline double log(double x) { return koristar_cr_log(x); }
inline double pow(double x, double y) { return koristar_cr_pow(x, y); }
#endif

}  // namespace ks::elementary
