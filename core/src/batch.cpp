// The batch entries (ks/batch.hpp): four lanes where the AVX2 and FMA copy of the elementary
// functions runs (batch_avx2_fma.cpp), else one element at a time on double.
#include "ks/batch.hpp"

#include "batch_entries.hpp"
#include "elementary.hpp"

namespace ks::batch {

namespace {

// One element at a time: the scalar function's own code.
template <>
struct Access<double> {
    static constexpr std::size_t width = 1;
    template <class Operand>
    static Operand load(const char* at, std::ptrdiff_t, std::size_t) {
        Operand value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    static void store(double value, char* at, std::ptrdiff_t, std::size_t) {
        std::memcpy(at, &value, sizeof value);
    }
};

}  // namespace

#if defined(KS_AVX2_FMA_VARIANT)
Entry find_avx2_fma(const char* area, const char* name);
#endif

Entry find(const char* area, const char* name) {
    if (area == nullptr || name == nullptr) return nullptr;
#if defined(KS_AVX2_FMA_VARIANT)
    if (elementary::chosen().avx2_fma) return find_avx2_fma(area, name);
#endif
    return find_on<double>(area, name);
}

}  // namespace ks::batch
