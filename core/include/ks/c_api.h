/* The core's functions with C linkage, for C and for any language that calls C (Numba,
 * ctypes, cffi, Rust, Julia): one entry point per row of the catalogue, named
 * ks_<area>_<name>, e.g.
 *
 *     int ks_forwards_forward_price_no_div(double S, double r, double tau,
 *                                          double* result, const char** refusal);
 *
 * Parameters in the catalogue's order: a double for a value, an int for an integer, and for a
 * series a pointer to its first element and its length (`<name>`, `<name>_length`; the pointer
 * may be null when the length is 0). Then where the result goes: `double* result` for a
 * value, `int* result` (0 or 1) for a boolean, `double* up, double* down` for a pair. Last,
 * `refusal`: may be null.
 *
 * Returns KS_OK and writes the result; or returns KS_REFUSED, writes nothing, and points
 * *refusal at the core's message (a string of static storage, the same text the C++
 * functions throw); or KS_OUT_OF_MEMORY where a series could not be copied, or has a length
 * no array in memory can have (more than PTRDIFF_MAX bytes: refused before the pointer is
 * read). Any other exception (none is known) is KS_INTERNAL_ERROR. No exception crosses these
 * functions, in any build. The results are the bits of the C++ functions: they are called.
 */
#ifndef KS_C_API_H
#define KS_C_API_H

#include <stddef.h>

#include "ks/export.hpp"

#ifdef __cplusplus
#define KS_C_LINKAGE extern "C"
#else
#define KS_C_LINKAGE
#endif

enum { KS_OK = 0, KS_REFUSED = 1, KS_OUT_OF_MEMORY = 2, KS_INTERNAL_ERROR = 3 };

/* How each kind of parameter and result is spelled in C. */
#define KS_C_PARAMETER(kind, name) KS_C_PARAMETER_##kind(name)
#define KS_C_PARAMETER_value(name) double name
#define KS_C_PARAMETER_integer(name) int name
#define KS_C_PARAMETER_series(name) const double *name, size_t name##_length
#define KS_C_RESULT_value double *result
#define KS_C_RESULT_boolean int *result
#define KS_C_RESULT_pair double *up, double *down

/* Applies a macro to each (kind, name) of a parameter list of up to nine. */
#define KS_C_EXPAND(x) x
#define KS_C_CONCAT(a, b) KS_C_CONCAT_(a, b)
#define KS_C_CONCAT_(a, b) a##b
#define KS_C_COUNT(...) KS_C_EXPAND(KS_C_COUNT_(__VA_ARGS__, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0))
#define KS_C_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, count, ...) count
#define KS_C_EACH_1(m, x) m x
#define KS_C_EACH_2(m, x, ...) m x, KS_C_EXPAND(KS_C_EACH_1(m, __VA_ARGS__))
#define KS_C_EACH_3(m, x, ...) m x, KS_C_EXPAND(KS_C_EACH_2(m, __VA_ARGS__))
#define KS_C_EACH_4(m, x, ...) m x, KS_C_EXPAND(KS_C_EACH_3(m, __VA_ARGS__))
#define KS_C_EACH_5(m, x, ...) m x, KS_C_EXPAND(KS_C_EACH_4(m, __VA_ARGS__))
#define KS_C_EACH_6(m, x, ...) m x, KS_C_EXPAND(KS_C_EACH_5(m, __VA_ARGS__))
#define KS_C_EACH_7(m, x, ...) m x, KS_C_EXPAND(KS_C_EACH_6(m, __VA_ARGS__))
#define KS_C_EACH_8(m, x, ...) m x, KS_C_EXPAND(KS_C_EACH_7(m, __VA_ARGS__))
#define KS_C_EACH_9(m, x, ...) m x, KS_C_EXPAND(KS_C_EACH_8(m, __VA_ARGS__))
#define KS_C_EACH(m, ...) KS_C_EXPAND(KS_C_CONCAT(KS_C_EACH_, KS_C_COUNT(__VA_ARGS__))(m, __VA_ARGS__))

/* The catalogue's parameters as (kind, name). */
#define KS_VALUE(name) (value, name)
#define KS_VALUE_OR(name, default_) (value, name)
#define KS_INTEGER(name) (integer, name)
#define KS_SERIES(name) (series, name)

#define KS_FUNCTION(area, name, result, summary, formula, guard, ...) \
    KS_C_LINKAGE KS_API int ks_##area##_##name(KS_C_EACH(KS_C_PARAMETER, __VA_ARGS__), KS_C_RESULT_##result, \
                                               const char **refusal);
#include "ks/catalogue.def"

#undef KS_VALUE
#undef KS_VALUE_OR
#undef KS_INTEGER
#undef KS_SERIES

#endif /* KS_C_API_H */
