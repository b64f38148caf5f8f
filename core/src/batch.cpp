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
    static unsigned bits(bool holds) { return holds ? 1U : 0U; }
};

}  // namespace

#if defined(KS_AVX2_FMA_VARIANT)
Batch find_batch_avx2_fma(const char* area, const char* name);
#endif

Batch find_batch(const char* area, const char* name) {
    if (area == nullptr || name == nullptr) return {};
    Batch batch = find_on<double>(area, name);
#if defined(KS_AVX2_FMA_VARIANT)
    if (elementary::chosen().avx2_fma) {
        // Lanes for every entry that has them; a rule by hand on double alone stays one at a time.
        const Batch lanes = find_batch_avx2_fma(area, name);
        if (lanes.values != nullptr) {
            batch.values = lanes.values;
            batch.formula = lanes.formula;
            batch.guard = lanes.guard;
        }
        if (lanes.sensitivities != nullptr) {
            batch.sensitivities = lanes.sensitivities;
            batch.formula_sensitivities = lanes.formula_sensitivities;
        }
    }
#endif
    return batch;
}

Entry find(const char* area, const char* name) { return find_batch(area, name).values; }

SensitivitiesEntry find_sensitivities(const char* area, const char* name) {
    return find_batch(area, name).sensitivities;
}

}  // namespace ks::batch
