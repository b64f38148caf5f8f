// How a ufunc loop decides its elements' refusals before it writes a result: the core's guard
// (ks/batch.hpp) and the range of each integer parameter (NumPy's int64 against the core's int),
// over every element of the loop, shared with the pool; the first refused element's message
// becomes the call's ValueError. A refusal is a value here: nothing is thrown or written.
//
// NumPy calls a loop once per chunk (a where= mask's runs, a buffered cast, an outer
// dimension), so a loop decides its own chunk. A caller with out= arrays first calls the ufunc
// with this thread's check-only mark set for its function: each chunk's loop then decides its
// elements and writes nothing, and the call that writes comes after.
#pragma once

#define NPY_NO_DEPRECATED_API NPY_API_VERSION
#include <Python.h>
#include <numpy/ndarraytypes.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "blocks.hpp"
#include "ks/batch.hpp"
#include "ks/catalogue.hpp"
#include "loop_errors.hpp"

namespace vectorized {

// The function whose loops only decide refusals on this thread (set_check_only), or nullptr.
inline thread_local const ks::catalogue::Function* t_check_only = nullptr;

// Set while this thread calls a ufunc into outputs the call allocates itself (the fast path, no
// out=): a refused call discards them, so a loop may decide and compute each block in turn,
// reading its inputs once, instead of deciding all its elements first.
inline thread_local bool t_fresh_outputs = false;

// What a function's loops check per element: its guard entry (nullptr where it has none) and
// whether it takes an integer.
struct Refusals {
    ks::batch::GuardEntry guard = nullptr;
    const char* refusal = nullptr;
    bool integers = false;

    bool any() const { return guard != nullptr || integers; }
};

inline Refusals refusals_of(const ks::catalogue::Function& function, const ks::batch::Batch& batch) {
    Refusals refusals{batch.guard, batch.refusal, false};
    for (std::size_t i = 0; i < function.parameter_count; ++i) {
        refusals.integers = refusals.integers || function.parameters[i].kind == ks::catalogue::Kind::integer;
    }
    return refusals;
}

// The first refused element of `count` elements whose k-th operand is at inputs[k] (steps[k]
// apart, int64 for an integer parameter), and its message; count where none is. Each element's
// integers are checked before its guard, in parameter order, as the scalar call reads them.
inline npy_intp first_refused(const ks::catalogue::Function& function, const Refusals& refusals,
                              const char* const* inputs, const npy_intp* steps, npy_intp count,
                              std::string& message) {
    npy_intp first = count;
    std::vector<int> narrowed[max_operands];
    const char* guard_inputs[max_operands];
    std::ptrdiff_t guard_steps[max_operands];
    for (std::size_t k = 0; k < function.parameter_count; ++k) {
        guard_inputs[k] = inputs[k];
        guard_steps[k] = steps[k];
        if (function.parameters[k].kind != ks::catalogue::Kind::integer) {
            continue;
        }
        const npy_intp outside = narrow_counts(first, narrowed[k], guard_inputs[k], guard_steps[k]);
        if (outside < first) {
            first = outside;
            message = ks::catalogue::integer_refusal(function.parameters[k].name).what();
        }
    }
    if (refusals.guard != nullptr && first > 0) {
        // Only the elements before an integer's refusal: those after it are not read.
        const auto guarded = static_cast<npy_intp>(
            refusals.guard(static_cast<std::size_t>(first), guard_inputs, guard_steps, nullptr, 0));
        if (guarded < first) {
            first = guarded;
            message = refusals.refusal;
        }
    }
    return first;
}

// Decides the refusals of a loop's `count` elements, the blocks shared with the pool; on one,
// sets the call's ValueError (the first refused element's message) and returns true. With a
// `compute` (block begin, end), each accepted block is computed as soon as it is decided: only
// for outputs that a refusal discards (t_fresh_outputs).
template <typename Compute>
bool refuse(const ks::catalogue::Function& function, const Refusals& refusals, char* const* args, npy_intp count,
            const npy_intp* steps, Compute&& compute) {
    std::atomic<npy_intp> first{count};
    std::mutex mutex;
    std::string message;
    for_each_block(static_cast<std::size_t>(count), elements_per_block, [&](std::size_t begin, std::size_t end) {
        const auto start = static_cast<npy_intp>(begin);
        if (start >= first.load(std::memory_order_relaxed)) {
            return;  // an earlier element is refused already
        }
        const char* inputs[max_operands];
        for (std::size_t k = 0; k < function.parameter_count; ++k) {
            inputs[k] = args[k] + start * steps[k];
        }
        std::string block_message;
        const npy_intp at = first_refused(function, refusals, inputs, steps, static_cast<npy_intp>(end - begin),
                                          block_message);
        if (at == static_cast<npy_intp>(end - begin)) {
            compute(begin, end);
            return;
        }
        const std::lock_guard<std::mutex> lock(mutex);
        if (start + at < first.load(std::memory_order_relaxed)) {
            first.store(start + at, std::memory_order_relaxed);
            message = std::move(block_message);
        }
    });
    if (first.load() == count) {
        return false;
    }
    raise(PyExc_ValueError, message.c_str());
    return true;
}

inline bool refuse(const ks::catalogue::Function& function, const Refusals& refusals, char* const* args,
                   npy_intp count, const npy_intp* steps) {
    return refuse(function, refusals, args, count, steps, [](std::size_t, std::size_t) {});
}

}  // namespace vectorized
