// Which interpreters a build of the package's modules belongs in: its CPython minor version, and
// its kind (the free-threaded build or the one with the GIL).
//
// pybind11's version gate compares the minor version only, so a module built for CPython 3.13
// passed it in the free-threaded 3.13 (and the other way round) and then crashed: the two kinds
// lay out every object differently. The gate below, which takes the place of pybind11's in the
// entry point, also compares the kind, read from the interpreter's version string, before
// anything touches an object; both refusals are the same ImportError.
//
// KS_MODULE defines a module as PYBIND11_MODULE does. A free-threaded build declares that the
// module runs without the GIL (the functions share no mutable state; the pool has its own
// locks), so importing it keeps the GIL off; a build with the GIL has nothing to declare and
// gives the macro no option.
#pragma once

#include <pybind11/pybind11.h>

#include <cstring>

#ifdef Py_GIL_DISABLED
#define KS_BUILT_FOR_FREE_THREADING true
#define KS_BUILT_FOR PYBIND11_TOSTRING(PY_MAJOR_VERSION) "." PYBIND11_TOSTRING(PY_MINOR_VERSION) "t"
#define KS_MODULE(name, variable) PYBIND11_MODULE(name, variable, pybind11::mod_gil_not_used())
#else
#define KS_BUILT_FOR_FREE_THREADING false
#define KS_BUILT_FOR PYBIND11_TOSTRING(PY_MAJOR_VERSION) "." PYBIND11_TOSTRING(PY_MINOR_VERSION)
#define KS_MODULE(name, variable) PYBIND11_MODULE(name, variable)
#endif

namespace ks_python {

// "3.13.5 experimental free-threading build (main, ...)", "3.14.0 free-threading build (...)".
inline bool free_threading_interpreter(const char* version) {
    return std::strstr(version, "free-threading build") != nullptr;
}

// The interpreter's version string starts with the minor version the module was built for,
// followed by a non-digit ("3.12" fits "3.12.4", not "3.120"), and names the same kind.
inline bool built_for(const char* version) {
    const char* minor = PYBIND11_TOSTRING(PY_MAJOR_VERSION) "." PYBIND11_TOSTRING(PY_MINOR_VERSION);
    const std::size_t length = std::strlen(minor);
    return std::strncmp(version, minor, length) == 0 && !(version[length] >= '0' && version[length] <= '9') &&
           free_threading_interpreter(version) == KS_BUILT_FOR_FREE_THREADING;
}

}  // namespace ks_python

#undef PYBIND11_CHECK_PYTHON_VERSION
#define PYBIND11_CHECK_PYTHON_VERSION                                                           \
    {                                                                                           \
        const char* runtime_ver = Py_GetVersion();                                              \
        if (!ks_python::built_for(runtime_ver)) {                                               \
            PyErr_Format(PyExc_ImportError,                                                     \
                         "Python version mismatch: module was compiled for Python %s, "         \
                         "but the interpreter version is incompatible: %s.",                    \
                         KS_BUILT_FOR, runtime_ver);                                            \
            return nullptr;                                                                     \
        }                                                                                       \
    }
