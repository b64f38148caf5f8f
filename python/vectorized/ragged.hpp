// The series functions on a table's list column: series of a different length on each row, in
// one call. A generalised ufunc would need one call per length; this takes the column as it is
// stored (flat values, offsets, lengths) and computes each valid row with the core function.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel.hpp"

namespace vectorized {

template <typename Signature, Signature F>
struct Ragged;

template <typename R, typename... A, R (*F)(A...)>
struct Ragged<R (*)(A...), F> {
    using Loop = Kernel<R (*)(A...), F>;  // the ufunc's loop: its parameters' names and readers
    static constexpr int parameters = Loop::parameters;
    static constexpr int nout = Loop::nout;

    // Series parameters come as (flat values, offsets, lengths), the others as one value per row;
    // rows where `valid` is false are not computed.
    struct RowInputs {
        const double* values = nullptr;        // a value parameter
        const std::int64_t* integers = nullptr;  // an integer parameter
        const double* flat = nullptr;          // a series parameter: its values,
        const std::int64_t* offsets = nullptr;   // where each row's series starts in them,
        const std::int64_t* lengths = nullptr;   // and how long it is
    };

    template <typename T, std::size_t I>
    static decltype(auto) row_argument(const RowInputs* inputs, std::size_t row, std::vector<double>& buffer) {
        const RowInputs& input = inputs[I];
        if constexpr (is_series<T>) {
            const double* first = input.flat + input.offsets[row];
            buffer.assign(first, first + input.lengths[row]);
            return static_cast<const std::vector<double>&>(buffer);
        } else if constexpr (std::is_same_v<T, int>) {
            return Loop::template read<int, I>(reinterpret_cast<const char*>(input.integers + row));
        } else {
            return input.values[row];
        }
    }

    template <std::size_t... I>
    static void run_ragged(const RowInputs* inputs, const npy_bool* valid, std::size_t rows, char* const* outputs,
                           std::index_sequence<I...>) {
        std::vector<double> series[parameters];
        for (std::size_t row = 0; row < rows; ++row) {
            if (valid[row]) {
                char* item[nout];
                for (int k = 0; k < nout; ++k) {
                    item[k] = outputs[k] + static_cast<npy_intp>(row) * Outputs<R>::itemsize;
                }
                Outputs<R>::write(item, F(row_argument<A, I>(inputs, row, series[I])...));
            }
        }
    }

    static py::tuple ragged(py::array_t<npy_bool, py::array::c_style> valid, py::tuple arguments) {
        const auto rows = static_cast<std::size_t>(valid.size());
        if (arguments.size() != static_cast<std::size_t>(parameters)) {
            throw py::type_error(std::string(Loop::entry->name) + ": ragged() takes one argument per parameter");
        }
        RowInputs inputs[parameters];
        std::vector<py::object> kept;  // the converted arrays, alive until the call ends
        auto rows_of = [&](py::object value, auto type) {
            using Element = decltype(type);
            auto array = py::array_t<Element, py::array::c_style | py::array::forcecast>::ensure(value);
            if (!array || static_cast<std::size_t>(array.size()) < rows) {
                throw py::value_error(std::string(Loop::entry->name) + ": ragged() takes arrays of every row");
            }
            kept.push_back(array);
            return array.data();
        };
        for (int i = 0; i < parameters; ++i) {
            switch (Loop::entry->parameters[i].kind) {
                case ks::catalogue::Kind::series: {
                    const auto parts = arguments[i].cast<py::tuple>();
                    auto flat = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(parts[0]);
                    kept.push_back(flat);
                    inputs[i].flat = flat.data();
                    inputs[i].offsets = rows_of(parts[1], std::int64_t{});
                    inputs[i].lengths = rows_of(parts[2], std::int64_t{});
                    for (std::size_t row = 0; row < rows; ++row) {  // every series inside the flat values
                        if (inputs[i].offsets[row] < 0 || inputs[i].lengths[row] < 0 ||
                            inputs[i].offsets[row] + inputs[i].lengths[row] > flat.size()) {
                            throw py::value_error(std::string(Loop::entry->name) + ": a series outside its values");
                        }
                    }
                    break;
                }
                case ks::catalogue::Kind::integer:
                    inputs[i].integers = rows_of(arguments[i], std::int64_t{});
                    break;
                default:
                    inputs[i].values = rows_of(arguments[i], double{});
            }
        }
        py::list results;
        char* outputs[nout];
        for (int k = 0; k < nout; ++k) {
            py::array result(py::dtype::of<std::conditional_t<std::is_same_v<R, bool>, bool, double>>(),
                             std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows)});
            std::memset(result.mutable_data(), 0, rows * static_cast<std::size_t>(Outputs<R>::itemsize));
            outputs[k] = static_cast<char*>(result.mutable_data());
            results.append(result);
        }
        // The loop's policy: a refusal is ValueError with the core's message, a series out of
        // memory MemoryError, the IEEE flags cleared, the lock released meanwhile.
        run_inner_loop(release_always,
                       [&] { run_ragged(inputs, valid.data(), rows, outputs, std::index_sequence_for<A...>{}); });
        if (PyErr_Occurred() != nullptr) {
            t_raised = false;  // handed to the caller now
            throw py::error_already_set();
        }
        return py::tuple(results);
    }

    // The call for the module's `ragged` dict: None for a function without a series.
    static py::object make() {
        if constexpr (Loop::generalised) {
            return py::cpp_function(&ragged, py::arg("valid"), py::arg("arguments"));
        } else {
            return py::none();
        }
    }

};

}  // namespace vectorized
