// The C entry points: each calls its C++ function and turns a refusal into a return code and
// the core's message, so that no exception crosses into C.
#include "ks/c_api.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

// clang-format off
#include "formulas/equity.hpp"
#include "formulas/forwards.hpp"
#include "formulas/options.hpp"
#include "formulas/rates.hpp"
// clang-format on
#include "guards.hpp"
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
