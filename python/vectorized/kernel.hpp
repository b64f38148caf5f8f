// The ufunc of one core function F: its inner loop, and its registration with NumPy.
//
// Functions that take a series become generalised ufuncs whose series run along the
// last axis. Generalised ufuncs accept no `where=`, so theirs is an extra boolean
// input that the loop reads before it touches an element.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#define NPY_NO_DEPRECATED_API NPY_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "blocks.hpp"
#include "elements.hpp"
#include "ks/batch.hpp"
#include "ks/catalogue.hpp"
#include "loop_errors.hpp"
#include "refusals.hpp"

namespace vectorized {

namespace py = pybind11;

// Where each series parameter finds its length and its stride among the loop's
// dimensions and steps; read from the signature NumPy has parsed.
struct CoreLayout {
    int length_index[max_operands];
    int stride_index[max_operands];
};

// The input part of a generalised ufunc's signature, e.g. "(),(n),(k),()": each series
// has a length of its own (the core refuses a mismatch where series must pair up).
inline std::string core_dimensions(const ks::catalogue::Function& entry) {
    static const char* const letters[] = {"n", "k", "l", "p"};
    std::string dimensions;
    int series = 0;
    for (std::size_t i = 0; i < entry.parameter_count; ++i) {
        const bool is_series = entry.parameters[i].kind == ks::catalogue::Kind::series;
        dimensions += (i == 0 ? "(" : ",(") + std::string(is_series ? letters[series++] : "") + ")";
    }
    return dimensions;
}

template <typename Signature, Signature F>
struct Kernel;

template <typename R, typename... A, R (*F)(A...)>
struct Kernel<R (*)(A...), F> {
    static constexpr int parameters = sizeof...(A);
    static constexpr bool generalised = (is_series<A> || ...);
    static constexpr int nin = parameters + (generalised ? 1 : 0);  // the where mask
    static constexpr int nout = Outputs<R>::count;
    static constexpr int nargs = nin + nout;
    static_assert(nargs <= max_operands);

    static inline CoreLayout layout{};
    static inline const ks::catalogue::Function* entry = nullptr;  // for the parameters' names
    // The core's loop over many elements, four at a time where the processor can, for a formula
    // written on its scalar type (all of its operands float64), without its guard: the loop
    // decides the refusals of all its elements first. nullptr: F element by element.
    static inline ks::batch::Entry batch = nullptr;
    static inline Refusals refusals{};

    static void loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) {
        run_inner_loop(generalised ? dimensions[0] * row_elements(dimensions) : dimensions[0], [&] {
            if constexpr (generalised) {
                run_generalised(args, dimensions, steps, std::index_sequence_for<A...>{});
            } else {
                run_elementwise(args, dimensions[0], steps, std::index_sequence_for<A...>{});
            }
        });
    }

    template <typename T, std::size_t I>
    static T read(const char* item) {
        return Element<T>::read(item, entry->parameters[I].name);
    }

    // Contiguous operands, NumPy's common case, get a loop whose strides are constants.
    struct PackedSteps {
        constexpr npy_intp operator[](int k) const {
            return k < nin ? npy_intp{8} : Outputs<R>::itemsize;  // float64 and int64 in, the result out
        }
    };

    template <std::size_t... I>
    static void run_elementwise(char** args, npy_intp count, const npy_intp* steps, std::index_sequence<I...> seq) {
        bool packed = true;
        for (int k = 0; k < nargs; ++k) {
            packed = packed && steps[k] == PackedSteps{}[k];
        }
        auto compute = [&](std::size_t begin, std::size_t end) {
            char* first[nargs];
            for (int k = 0; k < nargs; ++k) {
                first[k] = args[k] + static_cast<npy_intp>(begin) * steps[k];
            }
            const auto length = static_cast<npy_intp>(end - begin);
            if (batch != nullptr) {
                run_batch(first, length, steps, seq);
            } else if (packed) {
                run_strided(first, length, PackedSteps{}, seq);
            } else {
                run_strided(first, length, steps, seq);
            }
        };
        if (refusals.any()) {
            if (t_fresh_outputs && t_check_only != entry) {
                refuse(*entry, refusals, args, count, steps, compute);
                return;
            }
            if (refuse(*entry, refusals, args, count, steps) || t_check_only == entry) {
                return;
            }
        }
        for_each_block(static_cast<std::size_t>(count), elements_per_block, compute);
    }

    template <typename Steps, std::size_t... I>
    static void run_strided(char** args, npy_intp count, Steps steps, std::index_sequence<I...>) {
        char* item[nargs];
        for (int k = 0; k < nargs; ++k) {
            item[k] = args[k];
        }
        for (npy_intp i = 0; i < count; ++i) {
            Outputs<R>::write(item + nin, F(read<A, I>(item[I])...));
            for (int k = 0; k < nargs; ++k) {
                item[k] += steps[k];
            }
        }
    }

    // The core's batch over a block. An integer operand (NumPy's int64) is first narrowed to the
    // core's int (its range decided already).
    template <std::size_t... I>
    static void run_batch(char** args, npy_intp count, const npy_intp* steps, std::index_sequence<I...>) {
        static_assert(std::is_same_v<npy_intp, std::ptrdiff_t>);
        const char* inputs[] = {args[I]...};
        std::ptrdiff_t input_steps[] = {steps[I]...};
        std::vector<int> counts[parameters];
        (narrow<A, I>(count, counts[I], inputs[I], input_steps[I]), ...);
        batch(static_cast<std::size_t>(count), inputs, input_steps, args[nin], steps[nin]);
    }

    template <typename T, std::size_t I>
    static void narrow(npy_intp count, std::vector<int>& buffer, const char*& input, std::ptrdiff_t& step) {
        if constexpr (std::is_same_v<T, int>) {
            narrow_counts(count, buffer, input, step);  // the range decided already
        }
    }

    // One for the row, plus the length of each of its series.
    static npy_intp row_elements(const npy_intp* dimensions) {
        npy_intp elements = 1;
        for (int arg = 0; arg < parameters; ++arg) {
            if (layout.length_index[arg] != 0) {
                elements += dimensions[layout.length_index[arg]];
            }
        }
        return elements;
    }

    // Rows are shared out in blocks of about elements_per_block series elements.
    template <std::size_t... I>
    static void run_generalised(char** args, const npy_intp* dimensions, const npy_intp* steps,
                                std::index_sequence<I...> seq) {
        const auto rows_per_block = std::max<std::size_t>(
            1, elements_per_block / static_cast<std::size_t>(row_elements(dimensions)));
        for_each_block(static_cast<std::size_t>(dimensions[0]), rows_per_block, [&](std::size_t begin, std::size_t end) {
            char* first[nargs];
            for (int k = 0; k < nargs; ++k) {
                first[k] = args[k] + static_cast<npy_intp>(begin) * steps[k];
            }
            run_rows(first, static_cast<npy_intp>(end - begin), dimensions, steps, seq);
        });
    }

    template <std::size_t... I>
    static void run_rows(char** args, npy_intp rows, const npy_intp* dimensions, const npy_intp* steps,
                         std::index_sequence<I...>) {
        std::vector<double> series[parameters];  // reused, so a series allocates once per block
        char* item[nargs];
        for (int k = 0; k < nargs; ++k) {
            item[k] = args[k];
        }
        for (npy_intp i = 0; i < rows; ++i) {
            if (*reinterpret_cast<const npy_bool*>(item[parameters])) {
                Outputs<R>::write(item + nin, F(argument<A, I>(item[I], dimensions, steps, series[I])...));
            }
            for (int k = 0; k < nargs; ++k) {
                item[k] += steps[k];
            }
        }
    }

    template <typename T, std::size_t I>
    static decltype(auto) argument(const char* item, const npy_intp* dimensions, const npy_intp* steps,
                                   std::vector<double>& buffer) {
        if constexpr (is_series<T>) {
            return read_series(item, dimensions[layout.length_index[I]], steps[layout.stride_index[I]],
                               buffer);
        } else {
            return read<T, I>(item);
        }
    }

    // What NumPy keeps pointers to: the one loop, its data and its dtypes.
    static inline PyUFuncGenericFunction functions[] = {&loop};
    static inline void* data[] = {&layout};
    static inline char dtypes[nargs] = {};

    static py::object make(const ks::catalogue::Function& function) {
        entry = &function;
        if constexpr (!generalised) {
            const ks::batch::Batch entries = ks::batch::find_batch(function.area, function.name);
            refusals = refusals_of(function, entries);
            batch = nout == 1 ? entries.formula : nullptr;
        }
        int k = 0;
        ((dtypes[k++] = dtype_of<A>()), ...);
        if constexpr (generalised) {
            dtypes[k++] = NPY_BOOL;
        }
        for (char dtype : Outputs<R>::dtypes) {
            dtypes[k++] = dtype;
        }
        std::string signature;
        if constexpr (generalised) {
            signature = core_dimensions(function) + ",()->()";
            for (int out = 1; out < nout; ++out) {
                signature += ",()";
            }
        }
        PyObject* ufunc = PyUFunc_FromFuncAndDataAndSignature(
            functions, data, dtypes, 1, nin, nout, PyUFunc_None, function.name, nullptr, 0,
            generalised ? signature.c_str() : nullptr);
        if (ufunc == nullptr) {
            throw py::error_already_set();
        }
        if constexpr (generalised) {
            const auto* parsed = reinterpret_cast<const PyUFuncObject*>(ufunc);
            for (int arg = 0; arg < parameters; ++arg) {
                if (parsed->core_num_dims[arg] == 1) {
                    layout.length_index[arg] = 1 + parsed->core_dim_ixs[parsed->core_offsets[arg]];
                    layout.stride_index[arg] = nargs + parsed->core_offsets[arg];
                }
            }
        }
        return py::reinterpret_steal<py::object>(ufunc);
    }
};

}  // namespace vectorized
