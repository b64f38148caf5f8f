// The worker threads behind the array loops: one pool per process, made on first
// need. Plain C++17 and POSIX threads, nothing of Python or NumPy, so the pool is
// tested on its own (under ThreadSanitizer as well).
//
// A call hands the pool a range of items cut into blocks; the calling thread and
// the workers take blocks from a shared counter until none are left. Which thread
// computes an item changes nothing in its result, so the bits never depend on the
// thread count.
//
// The pool serves one call at a time. A call that finds it busy, or that arrives
// while another call is running anywhere in the process, runs on its own thread;
// and the workers of a pooled call stop taking blocks as soon as a second call
// starts, so that concurrent callers (Python threads, Dask's scheduler) never have
// more threads running than there are callers.
#pragma once

// Linux: the affinity mask and cgroup quotas bound the CPUs; POSIX: fork handlers. Other
// systems (macOS, Windows) count the hardware's threads and have no fork to handle.
#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace parallel {

class ThreadPool {
  public:
    explicit ThreadPool(unsigned threads) : threads_(std::max(threads, 1u)) {}

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    ~ThreadPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& worker : workers_) {
            worker.join();
        }
    }

    // The number of threads a call may use, the calling thread included.
    unsigned thread_count() const { return threads_.load(std::memory_order_relaxed); }

    // Sets that number (at least 1) for the calls that start from now on; returns the previous one.
    // Workers are started when a call first needs them; a smaller count leaves the others parked.
    unsigned set_thread_count(unsigned threads) {
        return threads_.exchange(std::max(threads, 1u), std::memory_order_relaxed);
    }

    // Calls body(begin, end) over [0, count) in blocks of at most `block` items, each item once.
    // The first exception a block throws stops the blocks not yet started and is rethrown here,
    // after every thread has left the call.
    template <typename Body>
    void for_each_block(std::size_t count, std::size_t block, Body&& body) {
        block = std::max<std::size_t>(block, 1);
        const std::size_t blocks = count / block + (count % block != 0);
        CallerCount caller(callers_);
        const unsigned threads = thread_count();
        if (blocks < 2 || threads < 2 || caller.others_running() ||
            busy_.exchange(true, std::memory_order_acquire)) {
            body(std::size_t{0}, count);
            return;
        }
        Job job;
        job.count = count;
        job.block = block;
        job.blocks = blocks;
        job.body = &body;
        job.run = [](void* body, std::size_t begin, std::size_t end) {
            (*static_cast<std::remove_reference_t<Body>*>(body))(begin, end);
        };
        post(job, static_cast<unsigned>(std::min<std::size_t>(threads - 1, blocks - 1)));
        take_blocks(job, /*helper=*/false);
        finish(job);
        busy_.store(false, std::memory_order_release);
        if (job.error) {
            std::rethrow_exception(job.error);
        }
    }

  private:
    struct Job {
        std::size_t count = 0;
        std::size_t block = 0;
        std::size_t blocks = 0;
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stop{false};
        std::mutex error_mutex;
        std::exception_ptr error;
        void* body = nullptr;
        void (*run)(void*, std::size_t, std::size_t) = nullptr;
    };

    // Counts the calls running in the process, pooled or not, for the life of one call.
    class CallerCount {
      public:
        explicit CallerCount(std::atomic<unsigned>& callers)
            : callers_(callers), others_(callers.fetch_add(1, std::memory_order_relaxed)) {}
        ~CallerCount() { callers_.fetch_sub(1, std::memory_order_relaxed); }
        bool others_running() const { return others_ != 0; }

      private:
        std::atomic<unsigned>& callers_;
        unsigned others_;
    };

    void post(Job& job, unsigned helpers) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            try {
                while (workers_.size() < helpers) {
                    workers_.emplace_back([this] { work(); });
                }
            } catch (const std::system_error&) {
                helpers = static_cast<unsigned>(workers_.size());  // the system gave no more threads
            }
            job_ = &job;
            helpers_wanted_ = helpers;
            ++generation_;
        }
        wake_.notify_all();
    }

    // Withdraws the places no worker has taken yet and waits for the workers inside the call.
    void finish(Job& job) {
        std::unique_lock<std::mutex> lock(mutex_);
        helpers_wanted_ = 0;
        done_.wait(lock, [this] { return helpers_inside_ == 0; });
        job_ = nullptr;
        (void)job;
    }

    void take_blocks(Job& job, bool helper) {
        while (!job.stop.load(std::memory_order_relaxed)) {
            if (helper && callers_.load(std::memory_order_relaxed) > 1) {
                return;  // another call has started: leave the rest to this call's own thread
            }
            const std::size_t index = job.next.fetch_add(1, std::memory_order_relaxed);
            if (index >= job.blocks) {
                return;
            }
            const std::size_t begin = index * job.block;
            try {
                job.run(job.body, begin, std::min(begin + job.block, job.count));
            } catch (...) {
                std::lock_guard<std::mutex> lock(job.error_mutex);
                if (!job.error) {
                    job.error = std::current_exception();
                }
                job.stop.store(true, std::memory_order_relaxed);
            }
        }
    }

    void work() {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && helpers_wanted_ > 0); });
            if (stopping_) {
                return;
            }
            seen = generation_;
            --helpers_wanted_;
            ++helpers_inside_;
            Job* job = job_;
            lock.unlock();
            take_blocks(*job, /*helper=*/true);
            lock.lock();
            if (--helpers_inside_ == 0) {
                done_.notify_all();
            }
        }
    }

    std::atomic<unsigned> threads_;
    std::atomic<unsigned> callers_{0};
    std::atomic<bool> busy_{false};

    std::mutex mutex_;  // guards everything below
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> workers_;
    Job* job_ = nullptr;
    std::uint64_t generation_ = 0;
    unsigned helpers_wanted_ = 0;
    unsigned helpers_inside_ = 0;
    bool stopping_ = false;
};

// ---------------------------------------------------------------------------
// How many CPUs this process may run on: its affinity mask, capped by a cgroup CPU
// quota where one is set (a container's --cpus), rounded up; at least 1.

namespace detail {

// The CPUs a cgroup quota allows, rounded up; 0 where none is set. cgroup v2 writes
// "max 100000" or "<quota> <period>" to cpu.max; v1 has the two numbers in two files.
inline unsigned cgroup_cpu_limit(const std::string& root = "/sys/fs/cgroup") {
    long long quota = -1;
    long long period = 0;
    if (std::ifstream v2(root + "/cpu.max"); v2) {
        std::string first;
        if (v2 >> first >> period && first != "max") {
            quota = std::atoll(first.c_str());
        }
    } else {
        std::ifstream(root + "/cpu/cpu.cfs_quota_us") >> quota;
        std::ifstream(root + "/cpu/cpu.cfs_period_us") >> period;
    }
    if (quota <= 0 || period <= 0) {
        return 0;
    }
    return static_cast<unsigned>(std::max<long long>(1, (quota + period - 1) / period));
}

}  // namespace detail

inline unsigned available_cpus() {
    unsigned cpus = 0;
#if defined(__linux__)
    cpu_set_t mask;
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        cpus = static_cast<unsigned>(CPU_COUNT(&mask));
    }
#endif
    if (cpus == 0) {
        cpus = std::thread::hardware_concurrency();
    }
#if defined(__linux__)
    if (const unsigned quota = detail::cgroup_cpu_limit(); quota != 0) {
        cpus = std::min(cpus == 0 ? quota : cpus, quota);
    }
#endif
    return std::max(cpus, 1u);
}

// ---------------------------------------------------------------------------
// The process's pool. It is never destroyed: at exit a worker may still be inside a
// call that a daemon thread made, and joining would hang. A forked child has only
// the thread that called fork, so it leaves the parent's pool behind and makes a
// fresh one, with the same thread count, on its first call.

namespace detail {

inline std::mutex shared_pool_mutex;
inline std::atomic<ThreadPool*> shared_pool{nullptr};
inline unsigned forked_thread_count = 0;

inline void forget_pool_in_child() {
    if (ThreadPool* parent = shared_pool.load(std::memory_order_relaxed)) {
        forked_thread_count = parent->thread_count();
    }
    shared_pool.store(nullptr, std::memory_order_relaxed);
    new (&shared_pool_mutex) std::mutex;  // it may have been held by a thread the child lacks
}

}  // namespace detail

inline ThreadPool& shared_pool() {
    if (ThreadPool* pool = detail::shared_pool.load(std::memory_order_acquire)) {
        return *pool;
    }
    std::lock_guard<std::mutex> lock(detail::shared_pool_mutex);
    if (ThreadPool* pool = detail::shared_pool.load(std::memory_order_relaxed)) {
        return *pool;
    }
#if defined(__unix__) || defined(__APPLE__)
    static const bool fork_handler = pthread_atfork(nullptr, nullptr, detail::forget_pool_in_child) == 0;
    (void)fork_handler;
#endif
    const unsigned threads =
        detail::forked_thread_count != 0 ? detail::forked_thread_count : available_cpus();
    auto* pool = new ThreadPool(threads);
    detail::shared_pool.store(pool, std::memory_order_release);
    return *pool;
}

}  // namespace parallel
