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
 * Each function with a value result gets ks_<area>_<name>_sensitivities: the same parameters,
 * then `double *value` and `double *partials` (the derivative by each parameter in order: one for a
 * value, one per element for a series, none for an integer), then `refusal`.
 *
 * Many elements in one call. Each function with a value result and no series parameter also gets
 *
 *     int ks_<area>_<name>_array(size_t n, <per parameter: const double *<name>, ptrdiff_t <name>_stride,
 *                                or for an integer const int *<name>, ptrdiff_t <name>_stride>,
 *                                double *result, ptrdiff_t result_stride,
 *                                size_t *refused_index, const char **refusal);
 *     int ks_<area>_<name>_sensitivities_array(size_t n, <the same inputs>,
 *                                double *value, ptrdiff_t value_stride,
 *                                double *const *partials, const ptrdiff_t *partial_strides,
 *                                size_t *refused_index, const char **refusal);
 *
 * Element i of an array `x` is x[i * x_stride]: strides count elements, as BLAS's incx does; a
 * stride of 0 gives every element the one value at x, and a negative one walks back from x (x
 * points at element 0 always, unlike reference BLAS, whose negative increments start from the far
 * end). `partials` holds one output array per partial, in parameter order (every parameter but
 * the integers), and `partial_strides` their strides. Each element gets the bits the scalar entry
 * point gives it, on every processor.
 *
 * Returns KS_OK having written every element of every output. Or KS_REFUSED having written nothing
 * to any output: *refused_index is the first refused element's index and *refusal the core's
 * message (either pointer may be null; neither is written otherwise). Where n > 0, KS_NULL_POINTER
 * before anything is read where an input, an output, `partials`, `partial_strides` or one of the
 * partials' pointers is null; KS_OUT_OF_MEMORY, before anything is read, where n and a stride
 * describe an array no memory can hold (a span of more than PTRDIFF_MAX bytes). With n = 0 nothing
 * is read or written, every pointer may be null, and the call returns KS_OK. One element takes no
 * stride.
 *
 * An output may lie over its own element's inputs (the same pointer and stride as one input): every
 * argument of an element is read before its results are written. Not allowed, with results left
 * unspecified: an output over another element's inputs (another offset or stride), outputs that
 * overlap each other, and an output stride of 0 where n > 1.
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
