// The public functions' fast path: plain NumPy arrays and floats (int64 parameters:
// arrays only) go straight to the ufunc, and a NumPy scalar result becomes a 0-d
// array. Anything else answers NotImplemented, and the Python front takes over.
#pragma once

#define NPY_NO_DEPRECATED_API NPY_API_VERSION
#include <Python.h>
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>
#include <numpy/ufuncobject.h>

#include "elements.hpp"
#include "refusals.hpp"

namespace vectorized {

inline PyObject* as_array(PyObject* result) {
    if (result != nullptr && PyArray_IsScalar(result, Generic)) {
        PyObject* array = PyArray_FromScalar(result, nullptr);
        Py_DECREF(result);
        return array;
    }
    return result;
}

inline PyObject* fast_call(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs < 1 || !PyObject_TypeCheck(args[0], &PyUFunc_Type)) {
        PyErr_SetString(PyExc_TypeError, "fast_call(ufunc, *inputs)");
        return nullptr;
    }
    const auto* ufunc = reinterpret_cast<const PyUFuncObject*>(args[0]);
    const bool generalised = ufunc->core_enabled != 0;
    const Py_ssize_t inputs = nargs - 1;
    if (inputs != ufunc->nin - (generalised ? 1 : 0) || inputs >= max_operands) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    for (Py_ssize_t i = 0; i < inputs; ++i) {
        PyObject* input = args[1 + i];
        const PyTypeObject* type = Py_TYPE(input);
        if (ufunc->types[i] == NPY_INT64) {  // an integer array; the general path names the parameter in its refusals
            if (type != &PyArray_Type ||
                !PyArray_CanCastSafely(PyArray_TYPE(reinterpret_cast<PyArrayObject*>(input)), NPY_INT64)) {
                Py_RETURN_NOTIMPLEMENTED;
            }
        } else if (type == &PyArray_Type) {  // numbers only; the general path names the parameter otherwise
            if (!PyArray_CanCastSafely(PyArray_TYPE(reinterpret_cast<PyArrayObject*>(input)), NPY_DOUBLE)) {
                Py_RETURN_NOTIMPLEMENTED;
            }
        } else if (!(type == &PyFloat_Type || type == &PyDoubleArrType_Type)) {
            Py_RETURN_NOTIMPLEMENTED;
        }
    }
    PyObject* stack[max_operands];
    for (Py_ssize_t i = 0; i < inputs; ++i) {
        stack[i] = args[1 + i];
    }
    stack[inputs] = Py_True;  // a generalised ufunc's where mask
    // No out=: NumPy allocates every output of this call. The flag is set and restored by hand,
    // not by a destructor: a frame with cleanups must not sit under a call into Python, where
    // CPython (3.12, 3.13) ends a daemon thread at exit with pthread_exit, and the forced unwind
    // through such a frame crashes a wheel whose C++ runtime is linked in statically.
    const bool fresh = t_fresh_outputs;
    t_fresh_outputs = true;
    PyObject* result = PyObject_Vectorcall(args[0], stack, static_cast<size_t>(inputs + (generalised ? 1 : 0)), nullptr);
    t_fresh_outputs = fresh;
    if (result == nullptr || !PyTuple_Check(result)) {
        return as_array(result);
    }
    for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(result); ++k) {  // a fresh tuple: its items may be replaced
        PyObject* part = as_array(Py_NewRef(PyTuple_GET_ITEM(result, k)));
        if (part == nullptr) {
            Py_DECREF(result);
            return nullptr;
        }
        Py_SETREF(PyTuple_GET_ITEM(result, k), part);
    }
    return result;
}

inline PyMethodDef fast_call_methods[] = {
    {"fast_call", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fast_call)), METH_FASTCALL,
     "fast_call(ufunc, *inputs): the ufunc on plain arrays and floats, 0-d arrays for scalars; else NotImplemented."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace vectorized
