// How a loop shares its elements (a series function, its rows) with the process's thread
// pool. The pool runs them on the calling thread alone when the call is small, when the
// pool is busy with another call, or when it has one thread. Errors thrown in any block
// reach the calling thread and become Python's there.
#pragma once

#include <cstddef>
#include <utility>

#include "thread_pool.hpp"

namespace vectorized {

// About 10 to 50 microseconds of work per block for the formulas here: long enough
// to pay for handing a block to another thread, short enough to share the work
// evenly. A call of fewer than two blocks runs on the calling thread.
inline constexpr std::size_t elements_per_block = 16384;

// Set on a thread whose caller already runs one call per core (Dask's threads, each on a chunk
// of its own): its loops stay on it instead of competing with the other callers for the pool.
inline thread_local bool t_serial = false;

template <typename Body>
void for_each_block(std::size_t count, std::size_t block, Body&& body) {
    if (t_serial) {
        body(std::size_t{0}, count);
        return;
    }
    parallel::shared_pool().for_each_block(count, block, std::forward<Body>(body));
}

}  // namespace vectorized
