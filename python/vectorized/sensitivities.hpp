// The sensitivities' ufunc of one core function (ks/sensitivities.hpp): the inputs of its own
// ufunc, then float64 outputs: the value, then one partial per parameter that is not an integer,
// in parameter order. A series' partials run along that series' own core dimension, so a series
// function's sensitivities ufunc is generalised, with the element mask as its last input.
#pragma once

#include <pybind11/pybind11.h>

// Builds one NumPy ufunc per core function that returns the value and its partial derivatives
// together. make stores the function's entry, batch loop and refusals in Kernel's static members
// and registers loop with NumPy, so it must run before loop does. For each chunk, loop decides
// refusals, stops there if the thread is only checking, then shares blocks of rows with the pool.
// A block goes whole to the core's batch loop where there is one. Otherwise run_rows calls the
// core once per row and scatter spreads the partials over the outputs.
#define NPY_NO_DEPRECATED_API NPY_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "blocks.hpp"
#include "elements.hpp"
#include "kernel.hpp"
#include "ks/batch.hpp"
#include "ks/catalogue.hpp"
#include "ks/sensitivities.hpp"
#include "loop_errors.hpp"
#include "refusals.hpp"

namespace vectorized {

namespace py = pybind11;

template <typename Signature>
struct SensitivitiesOf;

template <typename... A>
struct SensitivitiesOf<double (*)(A...)> {
    // Everything here is static, so each core function S gets its own instantiation and its own
    // state. NumPy's loop pointer then needs no user data.
    template <double (*S)(A..., double*)>
    struct Kernel {
        static constexpr int parameters = sizeof...(A);
        static constexpr bool generalised = (is_series<A> || ...);
        static constexpr int nin = parameters + (generalised ? 1 : 0);  // the element mask
        // One output for the value plus one per non-integer parameter: (series, int, double) gives
        // 1 + 1 + 0 + 1 = 3. The fold has no initial value, so S needs at least one parameter.
        static constexpr int nout = 1 + ((std::is_same_v<A, int> ? 0 : 1) + ...);
        static constexpr int nargs = nin + nout;
        // The refusal code keeps its per-operand arrays at max_operands, so a wider signature must
        // fail to compile.
        static_assert(nargs <= max_operands);

        // Each operand's core dimension, inputs and outputs alike: where its length and stride are.
        static inline int length_index[nargs] = {};
        // Filled by make for operands with a core dimension; the zeros left for scalar operands
        // are not read.
        static inline int stride_index[nargs] = {};
        // Kept as a pointer, so the catalogue entry must outlive the ufunc. loop also compares it
        // by address with the thread's check-only mark.
        static inline const ks::catalogue::Function* entry = nullptr;
        // The core's loop over many elements (a function of values and integers) without its guard:
        // the loop decides the refusals of all its elements first. nullptr: row by row.
        static inline ks::batch::SensitivitiesEntry batch = nullptr;
        // Filled only for a function without a series; for a generalised one it stays empty and
        // loop skips the deciding pass.
        static inline Refusals refusals{};

        static void loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) {
            const npy_intp rows = dimensions[0];
            // A generalised row is weighted as eight elements in the size passed on, since it
            // works through whole series.
            run_inner_loop(rows * (generalised ? 8 : 1), [&] {
                if (refusals.any() && refuse(*entry, refusals, args, rows, steps)) {
                    return;
                }
                // This test follows the refusals and precedes the first write, so a check-only
                // call still reports a refused element but leaves the outputs untouched.
                if (t_check_only == entry) {
                    return;
                }
                // Rows holding series are shared out in much smaller blocks; the + 1 keeps the
                // block size above zero.
                const std::size_t block = generalised ? elements_per_block / 64 + 1 : elements_per_block;
                for_each_block(static_cast<std::size_t>(rows), block, [&](std::size_t begin, std::size_t end) {
                    if (batch != nullptr) {
                        run_batch(args, begin, end, steps, std::index_sequence_for<A...>{});
                    } else {
                        run_rows(args, begin, end, dimensions, steps, std::index_sequence_for<A...>{});
                    }
                });
            });
        }

        // An integer operand (NumPy's int64) is narrowed to the core's int first (its range decided
        // already).
        template <std::size_t... I>
        static void run_batch(char** args, std::size_t begin, std::size_t end, const npy_intp* steps,
                              std::index_sequence<I...>) {
            // NumPy's strides are handed to the core as ptrdiff_t, so both must be the same type.
            static_assert(std::is_same_v<npy_intp, std::ptrdiff_t>);
            const auto first = static_cast<npy_intp>(begin);
            const auto count = static_cast<npy_intp>(end - begin);
            const char* inputs[] = {args[I] + first * steps[I]...};
            std::ptrdiff_t input_steps[] = {steps[I]...};
            // One buffer per parameter, used only by the integer ones. They must live until batch
            // returns, because the narrowed inputs point into them.
            std::vector<int> counts[parameters];
            (narrow<A, I>(count, counts[I], inputs[I], input_steps[I]), ...);
            char* outs[nout];
            std::ptrdiff_t out_steps[nout];
            for (int k = 0; k < nout; ++k) {
                outs[k] = args[nin + k] + first * steps[nin + k];
                out_steps[k] = steps[nin + k];
            }
            batch(static_cast<std::size_t>(count), inputs, input_steps, outs, out_steps);
        }

        template <typename T, std::size_t I>
        static void narrow(npy_intp count, std::vector<int>& buffer, const char*& input, std::ptrdiff_t& step) {
            if constexpr (std::is_same_v<T, int>) {
                narrow_counts(count, buffer, input, step);  // the range decided already
            }
        }

        template <std::size_t... I>
        static void run_rows(char** args, std::size_t begin, std::size_t end, const npy_intp* dimensions,
                             const npy_intp* steps, std::index_sequence<I...>) {
            // Local to the block, so threads share no buffer, and declared outside the row loop so
            // that rows reuse the storage.
            std::vector<double> series[parameters];
            std::vector<double> partials;
            char* item[nargs];
            for (int k = 0; k < nargs; ++k) {
                item[k] = args[k] + static_cast<npy_intp>(begin) * steps[k];
            }
            for (std::size_t row = begin; row < end; ++row) {
                // The mask sits just after the parameters. Without a series that slot is the first
                // output, so the test on generalised must come first. A masked-out row keeps its
                // outputs as they were, but its pointers still advance below.
                if (!generalised || *reinterpret_cast<const npy_bool*>(item[parameters])) {
                    // Each argument is read, and the call made, before an output is written: out=
                    // may lie over an input.
                    auto call = [&](const auto&... arguments) {
                        // Sized from the arguments just read, before S writes through the pointer.
                        // The total must match what scatter consumes: a series of 3 and a value
                        // need 4.
                        partials.resize((ks::sensitivities::partial_count(arguments) + ... + std::size_t{0}));
                        return S(arguments..., partials.data());
                    };
                    // C++ leaves the order in which these arguments are read open, so each has its
                    // own buffer, series[I].
                    const double value = call(argument<A, I>(item[I], dimensions, steps, series[I])...);
                    *reinterpret_cast<double*>(item[nin]) = value;
                    scatter(item, dimensions, steps, partials.data());
                }
                for (int k = 0; k < nargs; ++k) {
                    item[k] += steps[k];
                }
            }
        }

        // decltype(auto) passes on exactly what the reader returns, without forcing a copy of a
        // series.
        template <typename T, std::size_t I>
        static decltype(auto) argument(const char* item, const npy_intp* dimensions, const npy_intp* steps,
                                       std::vector<double>& buffer) {
            if constexpr (is_series<T>) {
                return read_series(item, dimensions[length_index[I]], steps[stride_index[I]], buffer);
            } else {
                return Element<T>::read(item, entry->parameters[I].name);
            }
        }

        // The partials, in parameter order, to their outputs: a series' along its core dimension.
        static void scatter(char* const* item, const npy_intp* dimensions, const npy_intp* steps,
                            const double* partials) {
            // The value holds output nin, so partials start one later. For a series of 3, an
            // integer and a value, partials 0 to 2 go along output nin + 1 and partial 3 to nin +
            // 2.
            int output = nin + 1;
            for (int i = 0; i < parameters; ++i) {
                const ks::catalogue::Kind kind = entry->parameters[i].kind;
                if (kind == ks::catalogue::Kind::integer) {
                    // An integer has neither a partial nor an output, so neither position moves.
                    continue;
                }
                if (kind == ks::catalogue::Kind::series) {
                    const npy_intp length = dimensions[length_index[output]];
                    const npy_intp stride = steps[stride_index[output]];
                    for (npy_intp j = 0; j < length; ++j) {
                        *reinterpret_cast<double*>(item[output] + j * stride) = *partials++;
                    }
                } else {
                    *reinterpret_cast<double*>(item[output]) = *partials++;
                }
                ++output;
            }
        }

        // NumPy keeps pointers to these three arrays rather than copying them, so they need static
        // storage.
        static inline PyUFuncGenericFunction functions[] = {&loop};
        static inline void* data[] = {nullptr};
        static inline char dtypes[nargs] = {};

        // "(),(n)->(),(),(n)": each series' partials share the series' core dimension.
        static std::string signature(const ks::catalogue::Function& function) {
            // NumPy matches core dimensions by letter, so these must follow the order
            // core_dimensions uses for the inputs. There is room for four series.
            static const char* const letters[] = {"n", "k", "l", "p"};
            std::string outputs = "()";
            int series = 0;
            for (std::size_t i = 0; i < function.parameter_count; ++i) {
                switch (function.parameters[i].kind) {
                    case ks::catalogue::Kind::integer:
                        break;
                    case ks::catalogue::Kind::series:
                        outputs += ",(" + std::string(letters[series++]) + ")";
                        break;
                    case ks::catalogue::Kind::value:
                        outputs += ",()";
                        break;
                }
            }
            // The extra () before the arrow is the element mask, one flag per row.
            return core_dimensions(function) + ",()->" + outputs;
        }

        static py::object make(const ks::catalogue::Function& function) {
            entry = &function;
            if constexpr (!generalised) {
                const ks::batch::Batch entries = ks::batch::find_batch(function.area, function.name);
                batch = entries.formula_sensitivities;
                refusals = refusals_of(function, entries);
            }
            // The types follow operand order: parameters, then the mask if there is one, then
            // float64 for each remaining output.
            int k = 0;
            ((dtypes[k++] = dtype_of<A>()), ...);
            if constexpr (generalised) {
                dtypes[k++] = NPY_BOOL;
            }
            while (k < nargs) {
                dtypes[k++] = NPY_DOUBLE;
            }
            // NumPy keeps the name's pointer: one string per function, for the life of the module.
            static const std::string name = std::string(function.name) + "_sensitivities";
            const std::string dimensions = generalised ? signature(function) : std::string();
            // A null signature makes an ordinary elementwise ufunc.
            PyObject* ufunc = PyUFunc_FromFuncAndDataAndSignature(functions, data, dtypes, 1, nin, nout,
                                                                  PyUFunc_None, name.c_str(), nullptr, 0,
                                                                  generalised ? dimensions.c_str() : nullptr);
            if (ufunc == nullptr) {
                throw py::error_already_set();
            }
            if constexpr (generalised) {
                const auto* parsed = reinterpret_cast<const PyUFuncObject*>(ufunc);
                for (int arg = 0; arg < nargs; ++arg) {
                    if (parsed->core_num_dims[arg] == 1) {
                        // dimensions[0] is the row count and the first nargs steps are the row
                        // strides, so core entries come after them. For "(n),(),()->(),(n),()",
                        // nargs is 6: both series operands find their length at dimensions[1],
                        // while their strides are steps[6] and steps[7].
                        length_index[arg] = 1 + parsed->core_dim_ixs[parsed->core_offsets[arg]];
                        stride_index[arg] = nargs + parsed->core_offsets[arg];
                    }
                }
            }
            // The ufunc is a new reference, so ownership passes to the returned object without
            // another increment.
            return py::reinterpret_steal<py::object>(ufunc);
        }
    };
};

}  // namespace vectorized
