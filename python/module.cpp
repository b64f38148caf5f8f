// The Python module pykoristar: every core function, one-for-one, in the
// submodule of its area, registered from the catalogue in its order (the order
// of each submodule's attributes is part of the interface). Argument conversion,
// signature docstrings and the translation of std::invalid_argument into
// ValueError are pybind11's own.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <limits>

#include "ks/koristar.hpp"
#include "interpreter_kind.hpp"

namespace py = pybind11;

KS_MODULE(pykoristar, m) {
#define KS_LIBRARY(description) m.doc() = description;
#define KS_AREA(area, description) auto area = m.def_submodule(#area, description);
#define KS_FUNCTION(area, name, result, summary, formula, guard, ...) \
    area.def(#name, &ks::area::name, summary, __VA_ARGS__);
#define KS_VALUE(name) py::arg(#name)
#define KS_VALUE_OR(name, default_) py::arg(#name) = default_
#define KS_INTEGER(name) py::arg(#name)
#define KS_SERIES(name) py::arg(#name)
#define KS_NAN std::numeric_limits<double>::quiet_NaN()
#include "ks/catalogue.def"
#undef KS_VALUE
#undef KS_VALUE_OR
#undef KS_INTEGER
#undef KS_SERIES
#undef KS_NAN
}
