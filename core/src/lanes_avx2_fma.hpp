// Four doubles in an AVX2 register, for the formulas written on their scalar type: each operation
// is the IEEE operation of each lane (no contraction: the build keeps -ffp-contract=off), so a
// formula on four lanes gives the bits of its double function on each. Only batch_avx2_fma.cpp,
// built for AVX2 and FMA, includes this; all of it has internal linkage.
#pragma once

#include <immintrin.h>

#include "elementary.hpp"

extern "C" {
__m256d koristar_cr_exp_4lanes_avx2_fma(__m256d x);
__m256d koristar_cr_log_4lanes_avx2_fma(__m256d x);
__m256d koristar_cr_pow_4lanes_avx2_fma(__m256d x, __m256d y);
}

namespace ks::elementary {

// Internal linkage for the types, and so for every function and template instance on them (the
// functions themselves stay in ks::elementary, where the formulas' qualified calls look).
namespace {

// The lanes where a comparison holds (all bits set), as _mm256_cmp_pd gives them.
struct Mask {
    __m256d bits;

    friend Mask operator&(Mask a, Mask b) { return {_mm256_and_pd(a.bits, b.bits)}; }
    friend bool any(Mask m) { return _mm256_movemask_pd(m.bits) != 0; }
};

// Four ints (a compounding count), as a formula's integer parameter on lanes.
struct IntegerLanes {
    __m128i v;
};

// The operators are friends, found through the lanes' own type as double's are built in.
struct Lanes {
    __m256d v;
    Lanes() = default;
    Lanes(__m256d lanes) : v(lanes) {}                       // NOLINT: the formulas mix lanes
    Lanes(double constant) : v(_mm256_set1_pd(constant)) {}  // NOLINT: and constants, as doubles do
    Lanes(IntegerLanes n) : v(_mm256_cvtepi32_pd(n.v)) {}    // NOLINT: exact, as int to double is

    friend Lanes operator+(Lanes a, Lanes b) { return _mm256_add_pd(a.v, b.v); }
    friend Lanes operator-(Lanes a, Lanes b) { return _mm256_sub_pd(a.v, b.v); }
    friend Lanes operator*(Lanes a, Lanes b) { return _mm256_mul_pd(a.v, b.v); }
    friend Lanes operator/(Lanes a, Lanes b) { return _mm256_div_pd(a.v, b.v); }
    friend Lanes operator-(Lanes a) {
        return _mm256_xor_pd(a.v, _mm256_set1_pd(-0.0));
    }  // the sign bit, as -x

    // Ordered and quiet, as C++'s < and > on doubles: false where either side is NaN.
    friend Mask operator>(Lanes a, Lanes b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)}; }
    friend Mask operator<(Lanes a, Lanes b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)}; }
    friend Mask operator>=(Lanes a, Lanes b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ)}; }
    friend Mask operator<=(Lanes a, Lanes b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ)}; }
    friend Mask operator==(Lanes a, Lanes b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)}; }
    // Unordered, as C++'s != on doubles: true where either side is NaN.
    friend Mask operator!=(Lanes a, Lanes b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_NEQ_UQ)}; }
};

}  // namespace

template <>
struct IntegerOf<Lanes> {
    using type = IntegerLanes;
};

inline Lanes select(Mask condition, Lanes if_true, Lanes if_false) {
    return _mm256_blendv_pd(if_false.v, if_true.v, condition.bits);
}

inline Lanes exp(Lanes x) { return koristar_cr_exp_4lanes_avx2_fma(x.v); }

inline Lanes log(Lanes x) { return koristar_cr_log_4lanes_avx2_fma(x.v); }

inline Lanes pow(Lanes x, Lanes y) { return koristar_cr_pow_4lanes_avx2_fma(x.v, y.v); }

inline Lanes pow_one_plus(Lanes x, Lanes y) { return pow(1.0 + x, y); }

}  // namespace ks::elementary
