// The public functions' fast path: plain NumPy arrays, floats and ints (an integer parameter's
// within the core's int) go straight to the ufunc, and a NumPy scalar result becomes a 0-d
// array. Anything else answers NotImplemented, and the Python front takes over.
#pragma once

#define NPY_NO_DEPRECATED_API NPY_API_VERSION
#include <Python.h>
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>
#include <numpy/ufuncobject.h>

#include <atomic>
#include <cstdint>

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

// Whether the inputs are ones the fast paths take: int64-castable arrays and ints within the
// core's int for an integer parameter, numeric arrays, floats and ints for the others (the general path names the parameter in
// its refusals and takes every other kind of input).
inline bool plain_inputs(const PyUFuncObject* ufunc, PyObject* const* inputs, Py_ssize_t count) {
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* input = inputs[i];
        const PyTypeObject* type = Py_TYPE(input);
        if (ufunc->types[i] == NPY_INT64) {
            if (type == &PyLong_Type) {  // one the core's int holds; the general path refuses the others
                int overflow = 0;
                const long long value = PyLong_AsLongLongAndOverflow(input, &overflow);
                if (overflow != 0 || !ks::catalogue::fits_integer(static_cast<std::int64_t>(value))) {
                    return false;
                }
            } else if (type != &PyArray_Type ||
                       !PyArray_CanCastSafely(PyArray_TYPE(reinterpret_cast<PyArrayObject*>(input)), NPY_INT64)) {
                return false;
            }
        } else if (type == &PyArray_Type) {
            if (!PyArray_CanCastSafely(PyArray_TYPE(reinterpret_cast<PyArrayObject*>(input)), NPY_DOUBLE)) {
                return false;
            }
        } else if (type == &PyLong_Type) {
            // Within int64 only: NumPy 1 makes a wider int an object array, which no loop takes;
            // the general path converts it to the nearest double.
            int overflow = 0;
            (void)PyLong_AsLongLongAndOverflow(input, &overflow);
            if (overflow != 0) {
                return false;
            }
        } else if (!(type == &PyFloat_Type || type == &PyDoubleArrType_Type)) {
            return false;
        }
    }
    return true;
}

// NumPy 2.3 takes out=... for "arrays, also for 0-d results": a call of several outputs on
// scalars then makes no NumPy scalars to turn back into arrays.
#ifdef NPY_2_3_API_VERSION
inline constexpr unsigned int arrays_out_version = NPY_2_3_API_VERSION;
#else
inline constexpr unsigned int arrays_out_version = 0x14;
#endif

// What the fast paths' calls are made with, each made on its first use and published whole:
// a thread that made one too (free-threaded, two at once) drops its own. Plain atomics at
// namespace scope, not function-local statics: nothing with a cleanup sits in these frames.
inline PyObject* published(std::atomic<PyObject*>& slot, PyObject* made) {
    if (made == nullptr) {
        return nullptr;
    }
    PyObject* first = nullptr;
    if (!slot.compare_exchange_strong(first, made, std::memory_order_acq_rel)) {
        Py_DECREF(made);
        return first;
    }
    return made;
}

inline std::atomic<PyObject*> k_out{nullptr};  // ("out",)
inline std::atomic<PyObject*> k_out_where{nullptr};  // ("out", "where")
inline std::atomic<PyObject*> k_where{nullptr};  // ("where",)
inline std::atomic<PyObject*> k_fresh_outputs[max_operands + 1];  // (None,) * n: out= of n fresh outputs
inline std::atomic<PyObject*> k_copyto{nullptr};  // numpy.copyto

inline PyObject* keyword_names(std::atomic<PyObject*>& slot, const char* first, const char* second = nullptr) {
    PyObject* names = slot.load(std::memory_order_acquire);
    if (names != nullptr) {
        return names;
    }
    return published(slot, second == nullptr ? Py_BuildValue("(s)", first) : Py_BuildValue("(ss)", first, second));
}

inline PyObject* fresh_outputs_of(int count) {
    PyObject* nones = k_fresh_outputs[count].load(std::memory_order_acquire);
    if (nones != nullptr) {
        return nones;
    }
    PyObject* tuple = PyTuple_New(count);
    for (int k = 0; k < count && tuple != nullptr; ++k) {
        PyTuple_SET_ITEM(tuple, k, Py_NewRef(Py_None));
    }
    return published(k_fresh_outputs[count], tuple);
}

inline PyObject* copyto() {
    PyObject* function = k_copyto.load(std::memory_order_acquire);
    if (function != nullptr) {
        return function;
    }
    PyObject* numpy = PyImport_ImportModule("numpy");
    function = numpy == nullptr ? nullptr : PyObject_GetAttrString(numpy, "copyto");
    Py_XDECREF(numpy);
    return published(k_copyto, function);
}

inline bool all_scalars(PyObject* const* inputs, Py_ssize_t count) {
    for (Py_ssize_t i = 0; i < count; ++i) {
        const PyTypeObject* type = Py_TYPE(inputs[i]);
        if (!(type == &PyFloat_Type || type == &PyDoubleArrType_Type || type == &PyLong_Type ||
              (type == &PyArray_Type && PyArray_NDIM(reinterpret_cast<PyArrayObject*>(inputs[i])) == 0))) {
            return false;
        }
    }
    return true;
}

inline PyObject* fast_call(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs < 1 || !PyObject_TypeCheck(args[0], &PyUFunc_Type)) {
        PyErr_SetString(PyExc_TypeError, "fast_call(ufunc, *inputs)");
        return nullptr;
    }
    const auto* ufunc = reinterpret_cast<const PyUFuncObject*>(args[0]);
    const bool generalised = ufunc->core_enabled != 0;
    const Py_ssize_t inputs = nargs - 1;
    if (inputs != ufunc->nin - (generalised ? 1 : 0) || inputs >= max_operands || !plain_inputs(ufunc, args + 1, inputs)) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    PyObject* stack[max_operands];
    for (Py_ssize_t i = 0; i < inputs; ++i) {
        stack[i] = args[1 + i];
    }
    stack[inputs] = Py_True;  // a generalised ufunc's where mask
    PyObject* keywords = nullptr;
    if (ufunc->nout > 1 && !generalised && PyArray_GetNDArrayCFeatureVersion() >= arrays_out_version &&
        all_scalars(args + 1, inputs)) {
        keywords = keyword_names(k_out, "out");
        if (keywords == nullptr) {
            return nullptr;
        }
        stack[inputs] = Py_Ellipsis;
    }
    // No out=: NumPy allocates every output of this call. The flag is set and restored by hand,
    // not by a destructor: a frame with cleanups must not sit under a call into Python, where
    // CPython (3.12, 3.13) ends a daemon thread at exit with pthread_exit, and the forced unwind
    // through such a frame crashes a wheel whose C++ runtime is linked in statically.
    const bool fresh = t_fresh_outputs;
    t_fresh_outputs = true;
    PyObject* result =
        PyObject_Vectorcall(args[0], stack, static_cast<size_t>(inputs + (generalised ? 1 : 0)), keywords);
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

// The bytes an array's elements span, [low, high); low == high for an empty array.
inline void extent(PyArrayObject* array, const char*& low, const char*& high) {
    low = high = PyArray_BYTES(array);
    if (PyArray_SIZE(array) == 0) {
        return;
    }
    high += PyArray_ITEMSIZE(array);
    for (int d = 0; d < PyArray_NDIM(array); ++d) {
        const npy_intp span = (PyArray_DIM(array, d) - 1) * PyArray_STRIDE(array, d);
        (span < 0 ? low : high) += span;
    }
}

// Whether two arrays' spans are apart: they cannot share an element (the general path tells
// interleaved views apart; this one leaves them to it).
inline bool apart(PyArrayObject* first, PyArrayObject* second) {
    const char *first_low, *first_high, *second_low, *second_high;
    extent(first, first_low, first_high);
    extent(second, second_low, second_high);
    return first_low == first_high || second_low == second_high || first_high <= second_low ||
           second_high <= first_low;
}

// At most this many elements per output, a call with out= that can refuse an element is computed
// into fresh outputs and copied into out= once accepted, instead of being decided by a check-only
// call of the ufunc first: a refused call has then written nothing, however NumPy chunks it, and
// reads each input once.
inline constexpr npy_intp small_call = 1024;

// fast_call_into(ufunc, decides, out, where, *inputs): the general path's call with out= (or with
// where= alone), for plain arrays and floats; NotImplemented where the general path is needed.
// `decides`: an element can be refused, and out= must be written only once all are accepted.
inline PyObject* fast_call_into(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs < 4 || !PyObject_TypeCheck(args[0], &PyUFunc_Type)) {
        PyErr_SetString(PyExc_TypeError, "fast_call_into(ufunc, decides, out, where, *inputs)");
        return nullptr;
    }
    const auto* ufunc = reinterpret_cast<const PyUFuncObject*>(args[0]);
    const bool generalised = ufunc->core_enabled != 0;
    const bool decides = args[1] == Py_True;
    PyObject* const out = args[2];
    PyObject* const where = args[3];
    const Py_ssize_t inputs = nargs - 4;
    const int nout = ufunc->nout;
    if (inputs != ufunc->nin - (generalised ? 1 : 0) || inputs + 3 > max_operands ||
        !plain_inputs(ufunc, args + 4, inputs)) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    const bool masked = where != Py_True;
    if (masked && !(Py_TYPE(where) == &PyArray_Type &&
                    PyArray_TYPE(reinterpret_cast<PyArrayObject*>(where)) == NPY_BOOL)) {
        Py_RETURN_NOTIMPLEMENTED;
    }
    PyArrayObject* outs[max_operands];
    if (out == Py_None) {
        if (!masked) {
            Py_RETURN_NOTIMPLEMENTED;  // the public function's own fast path
        }
    } else if (PyTuple_CheckExact(out) && PyTuple_GET_SIZE(out) == nout) {
        for (int k = 0; k < nout; ++k) {
            outs[k] = reinterpret_cast<PyArrayObject*>(PyTuple_GET_ITEM(out, k));
        }
    } else if (nout == 1) {
        outs[0] = reinterpret_cast<PyArrayObject*>(out);
    } else {
        Py_RETURN_NOTIMPLEMENTED;
    }
    if (out != Py_None) {
        for (int k = 0; k < nout; ++k) {
            if (Py_TYPE(outs[k]) != &PyArray_Type) {
                Py_RETURN_NOTIMPLEMENTED;
            }
            for (int j = 0; j < k; ++j) {
                if (!apart(outs[j], outs[k])) {
                    Py_RETURN_NOTIMPLEMENTED;  // the general path refuses outputs that share an element
                }
            }
        }
    }
    PyObject* const out_only = keyword_names(k_out, "out");
    PyObject* const out_where = keyword_names(k_out_where, "out", "where");
    if (out_only == nullptr || out_where == nullptr) {
        return nullptr;
    }
    PyObject* stack[max_operands + 2];
    for (Py_ssize_t i = 0; i < inputs; ++i) {
        stack[i] = args[4 + i];
    }
    Py_ssize_t positional = inputs;
    if (generalised) {
        stack[positional++] = where;  // a generalised ufunc's where mask
    }
    if (out == Py_None || decides) {
        if (generalised && decides) {
            Py_RETURN_NOTIMPLEMENTED;  // its guard refuses every row alike, before one is written
        }
        if (out != Py_None) {
            for (int k = 0; k < nout; ++k) {
                if (PyArray_SIZE(outs[k]) > small_call || !PyArray_ISWRITEABLE(outs[k]) ||
                    !PyArray_ISNOTSWAPPED(outs[k]) || PyArray_TYPE(outs[k]) != ufunc->types[ufunc->nin + k] ||
                    (masked && !apart(reinterpret_cast<PyArrayObject*>(where), outs[k]))) {
                    Py_RETURN_NOTIMPLEMENTED;
                }
            }
        }
        // Into fresh outputs (out=(None, ...): NumPy's where= without out= warns of them otherwise). The
        // flag is set and restored by hand, as in fast_call.
        stack[positional] = fresh_outputs_of(nout);
        if (stack[positional] == nullptr) {
            return nullptr;
        }
        stack[positional + 1] = where;
        const bool fresh = t_fresh_outputs;
        t_fresh_outputs = true;
        PyObject* result = PyObject_Vectorcall(args[0], stack, static_cast<size_t>(positional),
                                               generalised || !masked ? out_only : out_where);
        t_fresh_outputs = fresh;
        if (result == nullptr) {
            return nullptr;
        }
        PyObject* fresh_outputs[max_operands];
        for (int k = 0; k < nout; ++k) {
            fresh_outputs[k] = as_array(nout == 1 ? result : Py_NewRef(PyTuple_GET_ITEM(result, k)));
            if (fresh_outputs[k] == nullptr) {
                for (int j = 0; j < k; ++j) {
                    Py_DECREF(fresh_outputs[j]);
                }
                if (nout != 1) {
                    Py_DECREF(result);
                }
                return nullptr;
            }
        }
        if (nout != 1) {
            Py_DECREF(result);
        }
        if (out == Py_None) {
            if (nout == 1) {
                return fresh_outputs[0];
            }
            PyObject* tuple = PyTuple_New(nout);
            for (int k = 0; k < nout; ++k) {
                if (tuple == nullptr) {
                    Py_DECREF(fresh_outputs[k]);
                } else {
                    PyTuple_SET_ITEM(tuple, k, fresh_outputs[k]);
                }
            }
            return tuple;
        }
        // Accepted: each result goes to its out= array, if it has that array's shape and type;
        // otherwise the general path makes the call and gives NumPy's own error or result.
        bool fits = true;
        for (int k = 0; k < nout; ++k) {
            auto* made = reinterpret_cast<PyArrayObject*>(fresh_outputs[k]);
            fits = fits && PyArray_TYPE(made) == PyArray_TYPE(outs[k]) && PyArray_NDIM(made) == PyArray_NDIM(outs[k]) &&
                   PyArray_CompareLists(PyArray_DIMS(made), PyArray_DIMS(outs[k]), PyArray_NDIM(outs[k]));
        }
        PyObject* const copy = fits && masked ? copyto() : nullptr;
        PyObject* const where_only = fits && masked ? keyword_names(k_where, "where") : nullptr;
        fits = fits && (!masked || (copy != nullptr && where_only != nullptr));
        int status = 0;
        for (int k = 0; k < nout && fits && status == 0; ++k) {
            if (masked) {
                PyObject* copy_args[] = {reinterpret_cast<PyObject*>(outs[k]), fresh_outputs[k], where};
                PyObject* copied = PyObject_Vectorcall(copy, copy_args, 2, where_only);
                status = copied == nullptr ? -1 : 0;
                Py_XDECREF(copied);
            } else {
                status = PyArray_CopyInto(outs[k], reinterpret_cast<PyArrayObject*>(fresh_outputs[k]));
            }
        }
        for (int k = 0; k < nout; ++k) {
            Py_DECREF(fresh_outputs[k]);
        }
        if (status != 0) {
            return nullptr;
        }
        if (!fits) {
            if (PyErr_Occurred()) {
                return nullptr;
            }
            Py_RETURN_NOTIMPLEMENTED;
        }
        if (nout == 1) {
            return Py_NewRef(outs[0]);
        }
        PyObject* tuple = PyTuple_New(nout);  // as the ufunc answers: a tuple of the out= arrays
        for (int k = 0; k < nout && tuple != nullptr; ++k) {
            PyTuple_SET_ITEM(tuple, k, Py_NewRef(outs[k]));
        }
        return tuple;
    }
    // Nothing to refuse: straight into out=, as the general path calls it.
    stack[positional] = out;
    stack[positional + 1] = where;
    return as_array(PyObject_Vectorcall(args[0], stack, static_cast<size_t>(positional),
                                        generalised ? out_only : out_where));
}

inline PyMethodDef fast_call_methods[] = {
    {"fast_call", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fast_call)), METH_FASTCALL,
     "fast_call(ufunc, *inputs): the ufunc on plain arrays and floats, 0-d arrays for scalars; else NotImplemented."},
    {"fast_call_into", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fast_call_into)), METH_FASTCALL,
     "fast_call_into(ufunc, decides, out, where, *inputs): the ufunc with out= (or where=) on plain arrays and floats;"
     " else NotImplemented."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace vectorized
