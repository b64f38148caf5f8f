/* The core's functions with C linkage, for C and for any language that calls C (Numba,
 * ctypes, cffi, Rust, Julia): one entry point per row of the catalogue, named
 * ks_<area>_<name>, e.g.
 *
 *     int ks_forwards_forward_price_no_div(double S, double r, double tau,
 *                                          double *result, const char **refusal);
 *
 * Parameters in the catalogue's order: a double for a value, an int for an integer, and for a
 * series a pointer to its first element and its length (`<name>`, `<name>_length`; the pointer
 * may be null when the length is 0). Then where the result goes: `double *result` for a
 * value, `int *result` (0 or 1) for a boolean, `double *up, double *down` for a pair. Last,
 * `refusal`: may be null.
 *
 * Returns KS_NULL_POINTER, before anything is read or written, where a result pointer is null
 * or a series of nonzero length has a null pointer. Else returns KS_OK and writes the result;
 * or returns KS_REFUSED, writes nothing, and points *refusal at the core's message (a string
 * of static storage, the same text the C++ functions throw); or KS_OUT_OF_MEMORY where a
 * series could not be copied, or has a length no array in memory can have (more than
 * PTRDIFF_MAX bytes: refused before the pointer is read). Any other exception (none is known)
 * is KS_INTERNAL_ERROR. No exception crosses these
 * functions, in any build. The results are the bits of the C++ functions: they are called.
 *
 * The declarations themselves are in ks/c_api_functions.h, written from the catalogue, with no
 * preprocessor line: cffi's cdef() reads that file as it stands.
 */
#ifndef KS_C_API_H
#define KS_C_API_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#include "ks/c_api_functions.h"

#ifdef __cplusplus
}
#endif

#endif /* KS_C_API_H */
