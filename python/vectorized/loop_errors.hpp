// How a ufunc loop, which runs without the interpreter lock, reports the core's refusals
// and keeps NumPy from turning IEEE flags into warnings.
//
// NumPy may call a loop once per chunk of a call. A refused element stops the loop, which
// then takes the lock and sets the exception; NumPy raises it when the call returns, and the
// later chunks of the same call see it pending and do nothing.
#pragma once

#define NPY_NO_DEPRECATED_API NPY_API_VERSION
#include <Python.h>
#include <numpy/ndarraytypes.h>

#include <cfenv>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace vectorized {

// Where a loop calls into CPython, no function of this project may be on the thread's stack with
// a cleanup or a handler of its own. At exit CPython 3.10 to 3.13 ends a daemon thread that asks
// for the interpreter lock with pthread_exit, whose forced unwind visits every frame: a cleanup in
// a destructor calls std::terminate, and in a wheel (its C++ runtime and unwinder linked in
// statically) the runtime's personality routine, handed the system unwinder's context, jumps to
// nowhere. So a loop's try and catch sit in a function of their own that returns before the lock
// is taken, a refusal is recorded while the loop runs and set as Python's exception after it, and
// the lock is released and retaken by plain calls.

inline thread_local bool t_raised = false;  // this thread's call has an exception set
inline thread_local PyObject* t_refusal_type = nullptr;  // a refusal recorded, not yet set
inline thread_local std::string t_refusal_message;

inline bool holds_interpreter_lock() {
    // Not PyGILState_Check, which answers yes for every thread once finalization has begun.
#if PY_VERSION_HEX >= 0x030D0000
    return PyThreadState_GetUnchecked() != nullptr;
#else
    return _PyThreadState_UncheckedGet() != nullptr;
#endif
}

// A thread that would be ended at the interpreter's exit waits there instead, as CPython 3.14
// makes it wait: it holds nothing the exit needs, and the process ends around it.
inline void wait_out_the_exit_if_finalizing() {
#if PY_VERSION_HEX < 0x030E0000
#if PY_VERSION_HEX >= 0x030D0000
    const bool finalizing = Py_IsFinalizing() != 0;
#else
    const bool finalizing = _Py_IsFinalizing() != 0;
#endif
    while (finalizing) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
#endif
}

inline PyGILState_STATE take_interpreter_lock() {
    if (!holds_interpreter_lock()) {
        wait_out_the_exit_if_finalizing();
    }
    return PyGILState_Ensure();
}

inline bool exception_pending_on_this_thread() {
    if (!t_raised) {
        return false;
    }
    const PyGILState_STATE gil = take_interpreter_lock();
    t_raised = PyErr_Occurred() != nullptr;
    PyGILState_Release(gil);
    return t_raised;
}

// Records the loop's refusal (the first one stands); report_refusal sets it.
inline void raise(PyObject* type, const char* message) {
    if (t_refusal_type == nullptr) {
        t_refusal_type = type;
        t_refusal_message = message;  // capacity kept between calls: no allocation after the first
    }
}

inline void report_refusal() {
    if (t_refusal_type == nullptr) {
        return;
    }
    const PyGILState_STATE gil = take_interpreter_lock();
    PyErr_SetString(t_refusal_type, t_refusal_message.c_str());
    PyGILState_Release(gil);
    t_refusal_type = nullptr;
    t_raised = true;
}

// Releases the interpreter lock, if this thread holds it and the loop has more than
// `elements_worth_releasing` elements to compute; retake_interpreter_lock takes the result back.
// NumPy releases it around a loop only when the outer loop is longer than 500, so a series
// function called on a few long rows would otherwise stop every other Python thread for the
// whole call. Shorter loops keep the lock: they end within microseconds, sooner than a release
// and retake would pay.
inline constexpr npy_intp elements_worth_releasing = 500;
inline constexpr npy_intp release_always = elements_worth_releasing + 1;  // a call of many rows

inline PyThreadState* release_interpreter_lock(npy_intp elements) {
    return elements > elements_worth_releasing && holds_interpreter_lock() ? PyEval_SaveThread() : nullptr;
}

inline void retake_interpreter_lock(PyThreadState* saved) {
    if (saved != nullptr) {
        wait_out_the_exit_if_finalizing();
        PyEval_RestoreThread(saved);
    }
}

// The core's exceptions become Python's, as in the scalar module; the IEEE flags that
// infinities and NaNs raise are cleared, because NumPy would report them as warnings and the
// scalar call warns of nothing. Never inlined: its handlers must not reach its caller's frame.
template <typename Body>
[[gnu::noinline]] void run_catching(Body& body) noexcept {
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

// Runs the body of one inner loop of `elements` elements: nothing if this call has raised
// already, else the body without the lock where that pays, then the loop's refusal.
template <typename Body>
void run_inner_loop(npy_intp elements, Body&& body) {
    if (exception_pending_on_this_thread()) {
        return;
    }
    PyThreadState* const saved = release_interpreter_lock(elements);
    run_catching(body);
    retake_interpreter_lock(saved);
    report_refusal();
}

}  // namespace vectorized
