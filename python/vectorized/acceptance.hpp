// The acceptance ufunc of a function that can refuse an element: the function's inputs, and a
// bool output, true where the function accepts the element (the core's guard, and each integer
// within the core's int). What pykoristar_vectorized.accepted() calls: with where= it keeps a
// call's refused elements away from the core.
#pragma once

#include <pybind11/pybind11.h>

#define NPY_NO_DEPRECATED_API NPY_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <cstdint>
#include <string>
#include <vector>

#include "blocks.hpp"
#include "elements.hpp"
#include "ks/batch.hpp"
#include "ks/catalogue.hpp"
#include "loop_errors.hpp"
#include "refusals.hpp"

namespace vectorized {

namespace py = pybind11;

struct Acceptance {
    const ks::catalogue::Function* function;
    Refusals refusals;
    std::string name;
    std::vector<char> dtypes;
    PyUFuncGenericFunction functions[1];
    void* data[1];

    // Each block's flags: the guard's, then cleared where an integer is out of range.
    static void loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void* data) {
        const auto& self = *static_cast<const Acceptance*>(data);
        const ks::catalogue::Function& function = *self.function;
        const npy_intp count = dimensions[0];
        const auto nin = static_cast<int>(function.parameter_count);
        run_inner_loop(count, [&] {
            for_each_block(static_cast<std::size_t>(count), elements_per_block, [&](std::size_t begin, std::size_t end) {
                const auto start = static_cast<npy_intp>(begin);
                const auto length = static_cast<npy_intp>(end - begin);
                auto* out = reinterpret_cast<unsigned char*>(args[nin] + start * steps[nin]);
                std::vector<int> narrowed[max_operands];
                const char* inputs[max_operands];
                std::ptrdiff_t input_steps[max_operands];
                npy_intp outside[max_operands];  // each integer's first element out of range
                for (int k = 0; k < nin; ++k) {
                    inputs[k] = args[k] + start * steps[k];
                    input_steps[k] = steps[k];
                    outside[k] = length;
                    if (function.parameters[k].kind == ks::catalogue::Kind::integer) {
                        outside[k] = narrow_counts(length, narrowed[k], inputs[k], input_steps[k]);
                    }
                }
                if (self.refusals.guard != nullptr) {
                    self.refusals.guard(static_cast<std::size_t>(length), inputs, input_steps, out, steps[nin]);
                } else {
                    for (npy_intp j = 0; j < length; ++j) {
                        out[j * steps[nin]] = 1;
                    }
                }
                for (int k = 0; k < nin; ++k) {  // read again only from the first out of range
                    const char* original = args[k] + start * steps[k];
                    for (npy_intp j = outside[k]; j < length; ++j) {
                        const npy_int64 value = *reinterpret_cast<const npy_int64*>(original + j * steps[k]);
                        if (!ks::catalogue::fits_integer(static_cast<std::int64_t>(value))) {
                            out[j * steps[nin]] = 0;
                        }
                    }
                }
            });
        });
    }

    // The ufunc, for a function whose elements can be refused; kept alive with the module (NumPy
    // keeps pointers to the loop, its data, its dtypes and its name).
    static py::object make(const ks::catalogue::Function& function, const Refusals& refusals) {
        auto* self = new Acceptance{&function, refusals, std::string(function.name) + "_accepted", {}, {&loop}, {}};
        self->data[0] = self;
        for (std::size_t k = 0; k < function.parameter_count; ++k) {
            self->dtypes.push_back(function.parameters[k].kind == ks::catalogue::Kind::integer ? NPY_INT64 : NPY_DOUBLE);
        }
        self->dtypes.push_back(NPY_BOOL);
        PyObject* ufunc = PyUFunc_FromFuncAndData(self->functions, self->data, self->dtypes.data(), 1,
                                                  static_cast<int>(function.parameter_count), 1, PyUFunc_None,
                                                  self->name.c_str(), nullptr, 0);
        if (ufunc == nullptr) {
            throw py::error_already_set();
        }
        return py::reinterpret_steal<py::object>(ufunc);
    }
};

}  // namespace vectorized
