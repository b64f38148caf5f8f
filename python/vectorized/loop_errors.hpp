// How a ufunc loop, which runs without the interpreter lock, reports the core's refusals
// and keeps NumPy from turning IEEE flags into warnings.
//
// NumPy may call a loop once per chunk of a call. The first refused element stops the
// loop, takes the lock and sets the exception; NumPy raises it when the call returns, and
// the later chunks of the same call see it pending and do nothing.
#pragma once

#define NPY_NO_DEPRECATED_API NPY_API_VERSION
#include <Python.h>
#include <numpy/ndarraytypes.h>

#include <cfenv>
#include <new>
#include <stdexcept>

namespace vectorized {

inline thread_local bool t_raised = false;

inline bool exception_pending_on_this_thread() {
    if (!t_raised) {
        return false;
    }
    const PyGILState_STATE gil = PyGILState_Ensure();
    t_raised = PyErr_Occurred() != nullptr;
    PyGILState_Release(gil);
    return t_raised;
}

inline void raise(PyObject* type, const char* message) {
    const PyGILState_STATE gil = PyGILState_Ensure();
    PyErr_SetString(type, message);
    PyGILState_Release(gil);
    t_raised = true;
}

// Releases the interpreter lock for the life of the object, if this thread holds it and the
// loop has more than `elements_worth_releasing` elements to compute. NumPy releases it around
// a loop only when the outer loop is longer than 500, so a series function called on a few
// long rows would otherwise stop every other Python thread for the whole call. Shorter loops
// keep the lock: they end within microseconds, sooner than a release and retake would pay.
inline constexpr npy_intp elements_worth_releasing = 500;

class InterpreterLockReleased {
  public:
    explicit InterpreterLockReleased(npy_intp elements)
        : saved_(elements > elements_worth_releasing && PyGILState_Check() ? PyEval_SaveThread() : nullptr) {}
    ~InterpreterLockReleased() {
        if (saved_ != nullptr) {
            PyEval_RestoreThread(saved_);
        }
    }
    InterpreterLockReleased(const InterpreterLockReleased&) = delete;
    InterpreterLockReleased& operator=(const InterpreterLockReleased&) = delete;

  private:
    PyThreadState* saved_;
};

// Runs the body of one inner loop. The core's exceptions become Python's, as in
// the scalar module; the IEEE flags that infinities and NaNs raise are cleared,
// because NumPy would report them as warnings and the scalar call warns of nothing.
template <typename Body>
void run_inner_loop(Body&& body) {
    if (exception_pending_on_this_thread()) {
        return;
    }
    try {
        body();
    } catch (const std::invalid_argument& error) {
        raise(PyExc_ValueError, error.what());
    } catch (const std::bad_alloc&) {
        raise(PyExc_MemoryError, "out of memory for a series");
    } catch (const std::exception& error) {
        raise(PyExc_RuntimeError, error.what());
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace vectorized
