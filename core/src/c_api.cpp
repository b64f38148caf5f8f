// The C entry points: each calls its C++ function and turns a refusal into a return code and
// the core's message, so that no exception crosses into C.
#include "ks/c_api.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

// clang-format off
#include "formulas/equity.hpp"
#include "formulas/forwards.hpp"
#include "formulas/options.hpp"
#include "formulas/rates.hpp"
// clang-format on
#include "guards.hpp"
#include "ks/batch.hpp"
#include "ks/catalogue.hpp"
#include "ks/export.hpp"
#include "ks/koristar.hpp"
#include "ks/sensitivities.hpp"
#include "parameter_lists.hpp"

namespace {

// A series longer than this cannot be in memory: its bytes would pass the address space, and
// `values + length` would wrap. Refused before any pointer arithmetic, in every build.
constexpr std::size_t longest_series = static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(double);

struct impossible_length {};

// Runs a call's body, which returns its status; every exception stops here: none may unwind into
// C (or into Numba's JIT code). A refusal is not one: the guard is decided as a value first.
template <typename Body>
int run(Body&& body) {
    try {
        return body();
    } catch (const impossible_length&) {
        return KS_OUT_OF_MEMORY;
    } catch (const std::bad_alloc&) {
        return KS_OUT_OF_MEMORY;
    } catch (const std::length_error&) {  // a standard library's own size limit
        return KS_OUT_OF_MEMORY;
    } catch (...) {
        return KS_INTERNAL_ERROR;
    }
}

// The row's guard on the converted arguments, then the call: KS_REFUSED with the row's message
// (a string of static storage) and nothing written, or KS_OK.
template <class Row, class Call, class... A>
int guarded_call(const char** refusal, Call&& call, const A&... arguments) {
    if (const char* message = ks::guards::refusal_of<Row>(arguments...)) {
        if (refusal != nullptr) {
            *refusal = message;
        }
        return KS_REFUSED;
    }
    call(arguments...);
    return KS_OK;
}

std::vector<double> series(const double* values, std::size_t length) {
    if (length > longest_series) {
        throw impossible_length{};
    }
    return length == 0 ? std::vector<double>() : std::vector<double>(values, values + length);
}

// Whether any pointer the call would read or write is null: a result pointer, or a series with
// elements (a series of length 0 may be null).
bool any_null(std::initializer_list<bool> nulls) {
    for (const bool null : nulls) {
        if (null) {
            return true;
        }
    }
    return false;
}

void store(double* result, double value) { *result = value; }
void store(int* result, bool value) { *result = value ? 1 : 0; }
void store(double* up, double* down, std::pair<double, double> pair) {
    *up = pair.first;
    *down = pair.second;
}

// --- Many elements in one call -------------------------------------------------------------------

// One array of a call: its element 0, the distance between its elements (in elements, negative
// or 0 allowed) and the size of an element.
struct Operand {
    const void* at;
    std::ptrdiff_t stride;
    std::size_t size;
};

// The byte step between n elements of an operand, as a batch takes it; false where they cannot
// lie in memory (their span would pass PTRDIFF_MAX bytes). Fewer than two elements take none.
bool byte_step(std::size_t n, const Operand& operand, std::ptrdiff_t& step) {
    step = 0;
    if (n < 2) {
        return true;
    }
    const auto magnitude = operand.stride < 0 ? std::size_t{0} - static_cast<std::size_t>(operand.stride)
                                              : static_cast<std::size_t>(operand.stride);
    if (magnitude > static_cast<std::size_t>(PTRDIFF_MAX) / operand.size / (n - 1)) {
        return false;
    }
    step = operand.stride * static_cast<std::ptrdiff_t>(operand.size);
    return true;
}

int refused_at(std::size_t index, const char* message, std::size_t* refused_index, const char** refusal) {
    if (refused_index != nullptr) {
        *refused_index = index;
    }
    if (refusal != nullptr) {
        *refusal = message;
    }
    return KS_REFUSED;
}

// n elements of a row: its checked batch entry, one call that decides every element's guard before
// it writes anything; or, for a row without one, the guard of all n by the core's predicates, then
// the scalar entry point on each element (element(results, arguments...), the value then the
// partials into results). arguments(i) gives element i's arguments. The outputs are the value,
// then the partials of a sensitivities call (`sensitivities`).
template <class Row, bool sensitivities, std::size_t N, std::size_t M, class Arguments, class Element>
int array_call(const ks::batch::Batch& batch, std::size_t n, const Operand (&inputs)[N],
               const std::array<Operand, M>& outputs, std::size_t* refused_index, const char** refusal,
               Arguments&& arguments, Element&& element) {
    for (const Operand& input : inputs) {
        if (input.at == nullptr) {
            return KS_NULL_POINTER;
        }
    }
    for (const Operand& output : outputs) {
        if (output.at == nullptr) {
            return KS_NULL_POINTER;
        }
    }
    const char* in[N];
    std::ptrdiff_t in_steps[N];
    char* out[M];
    std::ptrdiff_t out_steps[M];
    bool fits = n <= longest_series;  // the outputs' strides are not 0: each holds n elements
    for (std::size_t k = 0; k < N; ++k) {
        in[k] = static_cast<const char*>(inputs[k].at);
        fits = byte_step(n, inputs[k], in_steps[k]) && fits;
    }
    for (std::size_t k = 0; k < M; ++k) {
        out[k] = static_cast<char*>(const_cast<void*>(outputs[k].at));
        fits = byte_step(n, outputs[k], out_steps[k]) && fits;
    }
    if (!fits) {
        return KS_OUT_OF_MEMORY;
    }
    return run([&]() -> int {
        const auto entry = sensitivities ? nullptr : batch.values;
        const auto sensitivities_entry = sensitivities ? batch.sensitivities : nullptr;
        if (entry != nullptr || sensitivities_entry != nullptr) {
            const std::size_t first = entry != nullptr ? entry(n, in, in_steps, out[0], out_steps[0])
                                                       : sensitivities_entry(n, in, in_steps, out, out_steps);
            return first == n ? KS_OK : refused_at(first, batch.refusal, refused_index, refusal);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const auto message =
                std::apply([](const auto&... a) { return ks::guards::refusal_of<Row>(a...); }, arguments(i));
            if (message != nullptr) {
                return refused_at(i, message, refused_index, refusal);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            std::array<double, M> results{};
            const int status = std::apply([&](const auto&... a) { return element(results.data(), a...); },
                                          arguments(i));  // every argument read before a result is written
            if (status != KS_OK) {
                return status;
            }
            for (std::size_t k = 0; k < M; ++k) {
                std::memcpy(out[k] + static_cast<std::ptrdiff_t>(i) * out_steps[k], &results[k], sizeof(double));
            }
        }
        return KS_OK;
    });
}

// How many partials a row's sensitivities give: one per parameter that is not an integer.
template <std::size_t N>
constexpr std::size_t partials_of(const ks::catalogue::Parameter (&parameters)[N]) {
    std::size_t count = 0;
    for (const ks::catalogue::Parameter& parameter : parameters) {
        count += parameter.kind == ks::catalogue::Kind::integer ? 0 : 1;
    }
    return count;
}

template <class Row, std::size_t N, class Arguments, class Element>
int values_array(const ks::batch::Batch& batch, std::size_t n, const Operand (&inputs)[N], Operand result,
                 std::size_t* refused_index, const char** refusal, Arguments&& arguments, Element&& element) {
    if (n == 0) {
        return KS_OK;
    }
    return array_call<Row, false>(batch, n, inputs, std::array<Operand, 1>{result}, refused_index, refusal,
                                  arguments, element);
}

// The partials' pointers and strides are read only where n > 0 and neither array is null.
template <class Row, std::size_t P, std::size_t N, class Arguments, class Element>
int sensitivities_array(const ks::batch::Batch& batch, std::size_t n, const Operand (&inputs)[N], Operand value,
                        double* const* partials, const std::ptrdiff_t* partial_strides,
                        std::size_t* refused_index, const char** refusal, Arguments&& arguments,
                        Element&& element) {
    if (n == 0) {
        return KS_OK;
    }
    if (P > 0 && (partials == nullptr || partial_strides == nullptr)) {
        return KS_NULL_POINTER;
    }
    std::array<Operand, 1 + P> outputs{value};
    for (std::size_t j = 0; j < P; ++j) {
        outputs[1 + j] = Operand{partials[j], partial_strides[j], sizeof(double)};
    }
    return array_call<Row, true>(batch, n, inputs, outputs, refused_index, refusal, arguments, element);
}

}  // namespace

// Each definition is written from the catalogue and declared `extern "C"` again: a declaration
// of the header that does not match the list is a compile error ("conflicting declaration of C
// function"), and one that is missing, a warning of -Wmissing-declarations.

// The expansion above stops at nine parameters: a longer row fails here, not in the preprocessor.
#define KS_FUNCTION(area, name, ...)                                                   \
    static_assert(std::size(ks::catalogue::parameters::name) <= 9,                   \
                  #name ": the C entry points are written for up to nine parameters");
#include "ks/catalogue.def"

#define KS_C_PARAMETER(kind, name) KS_C_PARAMETER_##kind(name)
#define KS_C_PARAMETER_value(name) double name
#define KS_C_PARAMETER_integer(name) int name
#define KS_C_PARAMETER_series(name) const double *name, size_t name##_length
#define KS_C_RESULT_value double *result
#define KS_C_RESULT_boolean int *result
#define KS_C_RESULT_pair double *up, double *down
#define KS_C_ARGUMENT(kind, name) KS_C_ARGUMENT_##kind(name)
#define KS_C_ARGUMENT_value(name) name
#define KS_C_ARGUMENT_integer(name) name
#define KS_C_ARGUMENT_series(name) series(name, name##_length)
#define KS_C_RESULT_ARGUMENTS_value result
#define KS_C_RESULT_ARGUMENTS_boolean result
#define KS_C_RESULT_ARGUMENTS_pair up, down
#define KS_C_NULL(kind, name) KS_C_NULL_##kind(name)
#define KS_C_NULL_value(name) false
#define KS_C_NULL_integer(name) false
#define KS_C_NULL_series(name) (name == nullptr && name##_length != 0)
#define KS_C_NULL_RESULT_value result == nullptr
#define KS_C_NULL_RESULT_boolean result == nullptr
#define KS_C_NULL_RESULT_pair up == nullptr || down == nullptr

#define KS_FUNCTION(area, name, result, summary, formula, guard, ...)                                      \
    extern "C" KS_API int ks_##area##_##name(KS_EACH(KS_C_PARAMETER, __VA_ARGS__), KS_C_RESULT_##result, \
                                             const char** refusal) {                                       \
        if (KS_C_NULL_RESULT_##result || any_null({KS_EACH(KS_C_NULL, __VA_ARGS__)})) {                   \
            return KS_NULL_POINTER;                                                                        \
        }                                                                                                  \
        return run([&] {                                                                                   \
            return guarded_call<ks::guards::area::name>(                                                   \
                refusal,                                                                                   \
                [&](const auto&... arguments) {                                                            \
                    store(KS_C_RESULT_ARGUMENTS_##result, ks::area::name(arguments...));                   \
                },                                                                                         \
                KS_EACH(KS_C_ARGUMENT, __VA_ARGS__));                                                      \
        });                                                                                                \
    }
#include "ks/catalogue.def"

// The sensitivities of each function with a value result: the value, then the partials.
#define KS_C_SENSITIVITIES_value(area, name, ...)                                                          \
    extern "C" KS_API int ks_##area##_##name##_sensitivities(KS_EACH(KS_C_PARAMETER, __VA_ARGS__),         \
                                                             double* value, double* partials,              \
                                                             const char** refusal) {                       \
        if (value == nullptr || partials == nullptr || any_null({KS_EACH(KS_C_NULL, __VA_ARGS__)})) {       \
            return KS_NULL_POINTER;                                                                        \
        }                                                                                                  \
        return run([&] {                                                                                   \
            return guarded_call<ks::guards::area::name>(                                                   \
                refusal,                                                                                   \
                [&](const auto&... arguments) {                                                            \
                    store(value, ks::sensitivities::area::name(arguments..., partials));                   \
                },                                                                                         \
                KS_EACH(KS_C_ARGUMENT, __VA_ARGS__));                                                      \
        });                                                                                                \
    }
#define KS_C_SENSITIVITIES_pair(area, name, ...)
#define KS_C_SENSITIVITIES_boolean(area, name, ...)
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...) \
    KS_C_SENSITIVITIES_##result(area, name, __VA_ARGS__)
#include "ks/catalogue.def"

// The entry points over arrays of elements, for each row with a value result and no series: the
// preprocessor skips a row with a series (KS_ANY of its parameters) as it skips the other results.
#define KS_C_SERIES(kind, name) KS_C_SERIES_##kind
#define KS_C_SERIES_value 0
#define KS_C_SERIES_integer 0
#define KS_C_SERIES_series 1
#define KS_C_ARRAY_PARAMETER(kind, name) KS_C_ARRAY_PARAMETER_##kind(name)
#define KS_C_ARRAY_PARAMETER_value(name) const double *name, ptrdiff_t name##_stride
#define KS_C_ARRAY_PARAMETER_integer(name) const int *name, ptrdiff_t name##_stride
#define KS_C_OPERAND(kind, name) Operand{name, name##_stride, sizeof *name}
#define KS_C_ELEMENT(kind, name) name[static_cast<std::ptrdiff_t>(i) * name##_stride]
#define KS_C_ARRAYS_WHEN(series) KS_C_ARRAYS_WHEN_(series)
#define KS_C_ARRAYS_WHEN_(series) KS_C_ARRAYS_WHEN_##series
#define KS_C_ARRAYS_WHEN_1(area, name, ...)
#define KS_C_ARRAYS_WHEN_0(area, name, ...)                                                                  \
    extern "C" KS_API int ks_##area##_##name##_array(size_t n, KS_EACH(KS_C_ARRAY_PARAMETER, __VA_ARGS__),  \
                                                     double* result, ptrdiff_t result_stride,                \
                                                     size_t* refused_index, const char** refusal) {          \
        static const ks::batch::Batch batch = ks::batch::find_batch(#area, #name);                          \
        return values_array<ks::guards::area::name>(                                                        \
            batch, n, {KS_EACH(KS_C_OPERAND, __VA_ARGS__)}, Operand{result, result_stride, sizeof *result},  \
            refused_index, refusal,                                                                          \
            [&](std::size_t i) { return std::make_tuple(KS_EACH(KS_C_ELEMENT, __VA_ARGS__)); },              \
            [](double* results, const auto&... arguments) {                                                  \
                return ks_##area##_##name(arguments..., results, nullptr);                                   \
            });                                                                                              \
    }                                                                                                        \
    extern "C" KS_API int ks_##area##_##name##_sensitivities_array(                                          \
        size_t n, KS_EACH(KS_C_ARRAY_PARAMETER, __VA_ARGS__), double* value, ptrdiff_t value_stride,         \
        double* const* partials, const ptrdiff_t* partial_strides, size_t* refused_index,                    \
        const char** refusal) {                                                                              \
        static const ks::batch::Batch batch = ks::batch::find_batch(#area, #name);                          \
        return sensitivities_array<ks::guards::area::name, partials_of(ks::catalogue::parameters::name)>(    \
            batch, n, {KS_EACH(KS_C_OPERAND, __VA_ARGS__)}, Operand{value, value_stride, sizeof *value},     \
            partials, partial_strides, refused_index, refusal,                                               \
            [&](std::size_t i) { return std::make_tuple(KS_EACH(KS_C_ELEMENT, __VA_ARGS__)); },              \
            [](double* results, const auto&... arguments) {                                                  \
                return ks_##area##_##name##_sensitivities(arguments..., results, results + 1, nullptr);      \
            });                                                                                              \
    }
#define KS_C_ARRAYS_value(area, name, ...) KS_C_ARRAYS_WHEN(KS_ANY(KS_C_SERIES, __VA_ARGS__))(area, name, __VA_ARGS__)
#define KS_C_ARRAYS_pair(area, name, ...)
#define KS_C_ARRAYS_boolean(area, name, ...)
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...) KS_C_ARRAYS_##result(area, name, __VA_ARGS__)
#include "ks/catalogue.def"
