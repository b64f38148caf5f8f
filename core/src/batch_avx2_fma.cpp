// The batch entries on four lanes (ks/batch.hpp), for processors with AVX2 and FMA: this file is
// built with -mavx2 -mfma on x86-64 and runs only where batch.cpp has checked the processor.
#if defined(KS_AVX2_FMA_VARIANT)
#include "lanes_avx2_fma.hpp"  // first: the formulas' elementary:: calls find its overloads
// clang-format off
#include "batch_entries.hpp"
// clang-format on

#include <type_traits>

namespace ks::batch {

namespace {

using elementary::IntegerLanes;
using elementary::Lanes;

// A strided operand is gathered; the last block, shorter than four, repeats its first element.
template <>
struct Access<Lanes> {
    static constexpr std::size_t width = 4;

    template <class Element>
    static void gather(Element (&lanes)[width], const char* at, std::ptrdiff_t step, std::size_t count) {
        for (std::size_t k = 0; k < width; ++k) {
            std::memcpy(&lanes[k], at + static_cast<std::ptrdiff_t>(k < count ? k : 0) * step,
                        sizeof(Element));
        }
    }
    template <class Operand>
    static Operand load(const char* at, std::ptrdiff_t step, std::size_t count) {
        if constexpr (std::is_same_v<Operand, Lanes>) {
            if (step == sizeof(double) && count == width) {
                return _mm256_loadu_pd(reinterpret_cast<const double*>(at));
            }
            alignas(32) double lanes[width];
            gather(lanes, at, step, count);
            return _mm256_load_pd(lanes);
        } else {
            alignas(16) int lanes[width];
            gather(lanes, at, step, count);
            return {_mm_load_si128(reinterpret_cast<const __m128i*>(lanes))};
        }
    }
    static void store(Lanes value, char* at, std::ptrdiff_t step, std::size_t count) {
        if (step == sizeof(double) && count == width) {
            _mm256_storeu_pd(reinterpret_cast<double*>(at), value.v);
            return;
        }
        alignas(32) double lanes[width];
        _mm256_store_pd(lanes, value.v);
        for (std::size_t k = 0; k < count; ++k) {
            std::memcpy(at + static_cast<std::ptrdiff_t>(k) * step, &lanes[k], sizeof(double));
        }
    }
    static unsigned bits(elementary::Mask holds) { return static_cast<unsigned>(_mm256_movemask_pd(holds.bits)); }
};

}  // namespace

Batch find_batch_avx2_fma(const char* area, const char* name) { return find_on<Lanes>(area, name); }

}  // namespace ks::batch
#endif
