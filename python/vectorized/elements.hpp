// How one core parameter or result meets a NumPy array element: its dtype, and how
// it is read or written.
#pragma once

#define NPY_NO_DEPRECATED_API NPY_API_VERSION
#include <numpy/arrayobject.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "ks/catalogue.hpp"

namespace vectorized {

// The most operands (inputs, the element mask and outputs) a ufunc of this module has.
inline constexpr int max_operands = 16;

template <typename T>
struct Element;

template <>
struct Element<double> {
    static constexpr char dtype = NPY_DOUBLE;
    static double read(const char* item, const char*) { return *reinterpret_cast<const double*>(item); }
};

// The compounding count: any integer array NumPy casts safely to int64, checked
// against the range of the core's int instead of being wrapped.
template <>
struct Element<int> {
    static constexpr char dtype = NPY_INT64;
    static int read(const char* item, const char* parameter) {
        const npy_int64 value = *reinterpret_cast<const npy_int64*>(item);
        if (!ks::catalogue::fits_integer(static_cast<std::int64_t>(value))) {
            throw ks::catalogue::integer_refusal(parameter);
        }
        return static_cast<int>(value);
    }
};

template <typename T>
inline constexpr bool is_series = std::is_same_v<T, const std::vector<double>&>;

// `count` elements of an integer operand (NumPy's int64, `step` bytes apart) narrowed to the core's
// int for a batch entry or a guard: a value outside the int's range becomes 0. Returns the first
// such element's index, or count; `input` and `step` then point into `buffer`. The one place the
// loops narrow: the callers that have decided the range already ignore the index.
inline npy_intp narrow_counts(npy_intp count, std::vector<int>& buffer, const char*& input, std::ptrdiff_t& step) {
    buffer.resize(static_cast<std::size_t>(count));
    npy_intp first_outside = count;
    for (npy_intp j = 0; j < count; ++j) {
        const npy_int64 value = *reinterpret_cast<const npy_int64*>(input + j * step);
        const bool fits = ks::catalogue::fits_integer(static_cast<std::int64_t>(value));
        buffer[static_cast<std::size_t>(j)] = fits ? static_cast<int>(value) : 0;
        first_outside = !fits && first_outside == count ? j : first_outside;
    }
    input = reinterpret_cast<const char*>(buffer.data());
    step = sizeof(int);
    return first_outside;
}

// A series of `length` float64 elements `stride` bytes apart, copied into `buffer`.
inline const std::vector<double>& read_series(const char* item, npy_intp length, npy_intp stride,
                                              std::vector<double>& buffer) {
    buffer.resize(static_cast<std::size_t>(length));
    for (npy_intp j = 0; j < length; ++j) {
        buffer[static_cast<std::size_t>(j)] = *reinterpret_cast<const double*>(item + j * stride);
    }
    return buffer;
}

// A series is a run of float64 elements along a core dimension.
template <typename T>
constexpr char dtype_of() {
    if constexpr (is_series<T>) {
        return NPY_DOUBLE;
    } else {
        return Element<T>::dtype;
    }
}

// The ufunc's outputs for a core function's result type R: how many, their dtypes, how a result
// is written to them.
template <typename R>
struct Outputs;

template <>
struct Outputs<double> {
    static constexpr int count = 1;
    static constexpr npy_intp itemsize = sizeof(double);
    static constexpr char dtypes[] = {NPY_DOUBLE};
    static void write(char* const* out, double value) { *reinterpret_cast<double*>(out[0]) = value; }
};

template <>
struct Outputs<bool> {
    static constexpr int count = 1;
    static constexpr npy_intp itemsize = sizeof(npy_bool);
    static constexpr char dtypes[] = {NPY_BOOL};
    static void write(char* const* out, bool value) { *reinterpret_cast<npy_bool*>(out[0]) = value; }
};

template <>
struct Outputs<std::pair<double, double>> {
    static constexpr int count = 2;
    static constexpr npy_intp itemsize = sizeof(double);
    static constexpr char dtypes[] = {NPY_DOUBLE, NPY_DOUBLE};
    static void write(char* const* out, std::pair<double, double> value) {
        *reinterpret_cast<double*>(out[0]) = value.first;
        *reinterpret_cast<double*>(out[1]) = value.second;
    }
};

}  // namespace vectorized
