// pykoristar_vectorized._ufuncs: one NumPy ufunc per core function, in the order of the
// catalogue, and the catalogue itself as data for the Python package. Every element is
// computed by the very ks:: function that the scalar module pykoristar calls, so the bits
// are the same.
#include <pybind11/pybind11.h>

#define NPY_NO_DEPRECATED_API NPY_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "acceptance.hpp"
#include "fast_call.hpp"
#include "interpreter_kind.hpp"
#include "kernel.hpp"
#include "ragged.hpp"
#include "sensitivities.hpp"
#include "ks/catalogue.hpp"
#include "ks/koristar.hpp"
#include "ks/sensitivities.hpp"

namespace py = pybind11;

namespace {

using Make = py::object (*)(const ks::catalogue::Function&);

// The ufunc of each row of the catalogue, in its order.
constexpr Make makers[] = {
#define KS_FUNCTION(area, name, ...) &vectorized::Kernel<decltype(&ks::area::name), &ks::area::name>::make,
#include "ks/catalogue.def"
};
static_assert(std::size(makers) == std::size(ks::catalogue::functions));

// The ragged-series call of each series function (None for the others), in the same order.
using MakeRagged = py::object (*)();
constexpr MakeRagged ragged_makers[] = {
#define KS_FUNCTION(area, name, ...) &vectorized::Ragged<decltype(&ks::area::name), &ks::area::name>::make,
#include "ks/catalogue.def"
};

// The sensitivities' ufunc of each function with a value result (nullptr for the others), in the
// same order.
constexpr Make sensitivities_makers[] = {
#define KS_SENSITIVITIES_value(area, name) \
    &vectorized::SensitivitiesOf<decltype(&ks::area::name)>::Kernel<&ks::sensitivities::area::name>::make,
#define KS_SENSITIVITIES_pair(area, name) nullptr,
#define KS_SENSITIVITIES_boolean(area, name) nullptr,
#define KS_FUNCTION(area, name, result, ...) KS_SENSITIVITIES_##result(area, name)
#include "ks/catalogue.def"
#undef KS_SENSITIVITIES_value
#undef KS_SENSITIVITIES_pair
#undef KS_SENSITIVITIES_boolean
};

// A function of doubles to a double: compiled code may call it directly when it refuses nothing.
template <typename F>
struct OfDoubles : std::false_type {};
template <typename... A>
struct OfDoubles<double (*)(A...)> : std::bool_constant<(std::is_same_v<A, double> && ...)> {};

}  // namespace

// The pool's size, for threadpoolctl: it finds this library by these two symbols.
#if defined(_WIN32)
#define KS_THREADPOOLCTL_API extern "C" __declspec(dllexport)
#else
#define KS_THREADPOOLCTL_API extern "C" __attribute__((visibility("default")))
#endif

KS_THREADPOOLCTL_API int pykoristar_get_num_threads() {
    return static_cast<int>(parallel::shared_pool().thread_count());
}

KS_THREADPOOLCTL_API int pykoristar_set_num_threads(int threads) {
    return static_cast<int>(parallel::shared_pool().set_thread_count(static_cast<unsigned>(std::max(threads, 1))));
}

KS_MODULE(_ufuncs, m) {
    m.doc() = "The ufuncs behind pykoristar_vectorized; use the functions of its submodules.";
    if (PyArray_ImportNumPyAPI() < 0 || PyUFunc_ImportUFuncAPI() < 0) {
        throw py::error_already_set();
    }
    py::dict ragged;
    py::dict sensitivities;
    py::dict accepted;
    for (std::size_t i = 0; i < std::size(makers); ++i) {
        const ks::catalogue::Function& function = ks::catalogue::functions[i];
        m.attr(function.name) = makers[i](function);
        if (sensitivities_makers[i] != nullptr) {
            sensitivities[function.name] = sensitivities_makers[i](function);
        }
        if (py::object call = ragged_makers[i](); !call.is_none()) {
            ragged[function.name] = call;
        }
        bool series = false;
        for (std::size_t k = 0; k < function.parameter_count; ++k) {
            series = series || function.parameters[k].kind == ks::catalogue::Kind::series;
        }
        const vectorized::Refusals refusals =
            vectorized::refusals_of(function, ks::batch::find_batch(function.area, function.name));
        if (!series && refusals.any()) {
            accepted[function.name] = vectorized::Acceptance::make(function, refusals);
        }
    }
    // name: the ufunc of where its function accepts an element, for each function of values and
    // integers that can refuse one
    m.attr("accepted") = accepted;
    // name: ragged(valid, arguments), the series functions on list columns of rows of any lengths
    m.attr("ragged") = ragged;
    // name: the ufunc of its value and its partials, for each function with a value result
    m.attr("sensitivities") = sensitivities;
    // The functions of doubles to a double that refuse nothing (no guard in the catalogue)
    // themselves, by their C entry point's symbol: the Numba overloads call these with no status
    // to check. The C entry points themselves are the package's C library (get_library()).
    py::dict direct;
    std::size_t row = 0;
#define KS_FUNCTION(area, name, ...)                                                                      \
    if constexpr (OfDoubles<decltype(&ks::area::name)>::value) {                                         \
        if (ks::catalogue::functions[row].guard.refusal == nullptr) {                                    \
            direct["ks_" #area "_" #name] = reinterpret_cast<std::uintptr_t>(&ks::area::name);           \
        }                                                                                                \
    }                                                                                                    \
    ++row;
#include "ks/catalogue.def"
    m.attr("direct_entry_points") = direct;
    if (PyModule_AddFunctions(m.ptr(), vectorized::fast_call_methods) < 0) {
        throw py::error_already_set();
    }
    m.def("get_num_threads", &pykoristar_get_num_threads, "The threads a large call may use.");
    m.def(
        "set_serial",
        [](bool serial) {
            const bool previous = vectorized::t_serial;
            vectorized::t_serial = serial;
            return previous;
        },
        py::arg("serial"), "Keep this thread's loops off the pool (True) or not; return the previous setting.");
    m.def(
        "set_check_only",
        [](const char* name) {
            const ks::catalogue::Function* previous = vectorized::t_check_only;
            vectorized::t_check_only = nullptr;
            for (const auto& function : ks::catalogue::functions) {
                if (name != nullptr && std::string_view(function.name) == name) {
                    vectorized::t_check_only = &function;
                }
            }
            return previous == nullptr ? py::none() : py::object(py::str(previous->name));
        },
        py::arg("name").none(true),
        "Make this thread's loops of the named function (None: of none) decide their elements' refusals"
        " and write nothing; return the previous name.");
    m.def("set_num_threads", &pykoristar_set_num_threads, py::arg("threads"),
          "Set the threads a large call may use (at least 1); return the previous count.");
}
