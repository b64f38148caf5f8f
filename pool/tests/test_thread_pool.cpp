// The pool on its own: every item once, errors, concurrent callers, fork.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "thread_pool.hpp"

namespace {

using parallel::ThreadPool;

// Each item of [0, count) records how often it was visited.
std::vector<int> visit(ThreadPool& pool, std::size_t count, std::size_t block) {
    std::vector<int> visits(count, 0);
    // The counters need no lock: an item belongs to one block and a block to one thread, and
    // for_each_block returns only after the workers have left, so reading visits afterwards is
    // ordered too.
    pool.for_each_block(count, block, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            ++visits[i];
        }
    });
    return visits;
}

TEST(ThreadPool, VisitsEveryItemOnceForEveryThreadCountAndBlock) {
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        ThreadPool pool(threads);
        // 4097 items in blocks of 64 make 65 blocks, the last with one item. A block of 5000
        // exceeds each count, so there the caller runs the whole range, and a count of 0 gives one
        // empty call.
        for (std::size_t count : {0u, 1u, 7u, 64u, 1000u, 4097u}) {
            for (std::size_t block : {1u, 3u, 64u, 5000u}) {
                const std::vector<int> visits = visit(pool, count, block);
                EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), static_cast<long>(count))
                    << threads << " threads, " << count << " items, blocks of " << block;
            }
        }
    }
}

TEST(ThreadPool, UsesTheWorkersForSeveralBlocksAndTheCallerAloneForOne) {
    ThreadPool pool(4);
    std::mutex mutex;
    std::vector<std::thread::id> seen;
    auto record = [&](std::size_t, std::size_t) {
        // Gives the workers time to wake before the caller has taken all the blocks; sleeping
        // outside the lock lets the threads overlap.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard<std::mutex> lock(mutex);
        if (std::find(seen.begin(), seen.end(), std::this_thread::get_id()) == seen.end()) {
            seen.push_back(std::this_thread::get_id());
        }
    };
    pool.for_each_block(10, 10, record);
    EXPECT_EQ(seen, std::vector<std::thread::id>{std::this_thread::get_id()});
    seen.clear();
    // 64 blocks and 4 threads ask for min(3, 63) = 3 workers, so with the caller at most 4 ids
    // appear.
    pool.for_each_block(64, 1, record);
    EXPECT_GT(seen.size(), 1u);
    EXPECT_LE(seen.size(), 4u);
}

TEST(ThreadPool, SetThreadCountReturnsThePreviousAndNeverGoesBelowOne) {
    ThreadPool pool(3);
    EXPECT_EQ(pool.set_thread_count(1), 3u);
    EXPECT_EQ(pool.set_thread_count(0), 1u);
    EXPECT_EQ(pool.thread_count(), 1u);
    EXPECT_EQ(pool.set_thread_count(5), 1u);
    // set_thread_count starts no thread; this call makes 100 blocks and is the one that starts the
    // workers, up to 4.
    EXPECT_EQ(visit(pool, 999, 10), std::vector<int>(999, 1));
}

TEST(ThreadPool, FirstErrorStopsTheOtherBlocksAndReachesTheCaller) {
    ThreadPool pool(4);
    std::atomic<std::size_t> blocks_run{0};
    EXPECT_THROW(pool.for_each_block(1'000'000, 10,
                                     [&](std::size_t, std::size_t end) {
                                         blocks_run.fetch_add(1);
                                         // Blocks 0 to 4 end at 10 to 50 and pass; each later one
                                         // throws.
                                         if (end > 50) {
                                             throw std::invalid_argument("refused");
                                         }
                                     }),
                 std::invalid_argument);
    // A thread that throws sets stop and takes no more, so at most 5 passing blocks and one
    // throwing block per thread run, 9 in all.
    EXPECT_LT(blocks_run.load(), 1000u);                         // of 100,000 blocks
    EXPECT_EQ(visit(pool, 5000, 7), std::vector<int>(5000, 1));  // and the pool still serves
}

TEST(ThreadPool, ConcurrentCallersAllFinishWithTheirOwnResults) {
    ThreadPool pool(2);
    constexpr int callers = 8;
    std::vector<std::thread> threads;
    std::atomic<int> correct{0};
    std::atomic<int> raised{0};
    for (int caller = 0; caller < callers; ++caller) {
        threads.emplace_back([&, caller] {
            for (int round = 0; round < 50; ++round) {
                if (caller % 3 == 0) {
                    try {
                        pool.for_each_block(20000, 100, [](std::size_t begin, std::size_t end) {
                            // Exactly one throw per call on either path: pooled, item 19900 opens
                            // the last of 200 blocks; run by the caller alone, the single range 0
                            // to 20000 contains it.
                            if (begin <= 19900 && 19900 < end) {
                                throw std::invalid_argument("refused");
                            }
                        });
                    } catch (const std::invalid_argument&) {
                        raised.fetch_add(1);
                    }
                } else {
                    std::vector<double> out(20000);
                    pool.for_each_block(out.size(), 100, [&](std::size_t begin, std::size_t end) {
                        for (std::size_t i = begin; i < end; ++i) {
                            // caller is 1, 2, 4, 5 or 7 here, so results differ between callers
                            // and an unwritten 0.0 shows up in each item but the first.
                            out[i] = static_cast<double>(i) * caller;
                        }
                    });
                    bool ok = true;
                    for (std::size_t i = 0; i < out.size(); ++i) {
                        ok = ok && out[i] == static_cast<double>(i) * caller;
                    }
                    correct.fetch_add(ok);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(raised.load(), 3 * 50);
    EXPECT_EQ(correct.load(), 5 * 50);
}

// A cgroup tree of one's own: the files the kernel would write, under a temporary root.
class CgroupFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so this has to be a writable array.
        char pattern[] = "/tmp/cgroup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    // The path is appended to the root as it is, so it starts with a slash. Writing again replaces
    // the file's text, and the temporary stream closes it before the next read.
    void write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(root_ + path).parent_path());
        std::ofstream(root_ + path) << text;
    }
    std::string root_;
};

TEST_F(CgroupFiles, AQuotaCapsTheCpusRoundedUp) {
    EXPECT_EQ(parallel::detail::cgroup_cpu_limit(root_), 0u);  // no files: no quota
    write("/cpu/cpu.cfs_quota_us", "50000\n");
    write("/cpu/cpu.cfs_period_us", "100000\n");
    // (50000 + 99999) / 100000 = 1 in whole numbers; below, 150000 gives 249999 / 100000 = 2.
    EXPECT_EQ(parallel::detail::cgroup_cpu_limit(root_), 1u);  // v1, half a CPU
    write("/cpu/cpu.cfs_quota_us", "-1\n");
    EXPECT_EQ(parallel::detail::cgroup_cpu_limit(root_), 0u);  // v1, unlimited
    // From here cpu.max exists and decides alone; the v1 files still in the tree are no longer
    // read.
    write("/cpu.max", "150000 100000\n");
    EXPECT_EQ(parallel::detail::cgroup_cpu_limit(root_), 2u);  // v2, one and a half CPUs
    write("/cpu.max", "max 100000\n");
    EXPECT_EQ(parallel::detail::cgroup_cpu_limit(root_), 0u);  // v2, unlimited
}

TEST(SharedPool, DefaultsToTheCpusThisProcessMayUse) {
    cpu_set_t mask;
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    EXPECT_GE(parallel::available_cpus(), 1u);
    // At most, not equal: a cgroup quota may lower the count below the mask.
    EXPECT_LE(parallel::available_cpus(), static_cast<unsigned>(CPU_COUNT(&mask)));
    EXPECT_EQ(&parallel::shared_pool(), &parallel::shared_pool());
}

TEST(SharedPool, AForkedChildGetsAFreshPoolWithTheSameThreadCount) {
    if (const char* reason = std::getenv("KORISTAR_SKIP_FORK"); reason != nullptr && *reason != '\0') {
        GTEST_SKIP() << reason;
    }
    parallel::ThreadPool& parent_pool = parallel::shared_pool();
    const unsigned previous = parent_pool.set_thread_count(3);
    EXPECT_EQ(visit(parent_pool, 10000, 10), std::vector<int>(10000, 1));  // workers running
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The fork handler has cleared the shared pointer and kept the count of 3, so this builds
        // a new pool. The parent's object stays allocated in the child, so the addresses cannot
        // coincide.
        parallel::ThreadPool& pool = parallel::shared_pool();
        const bool fresh = &pool != &parent_pool && pool.thread_count() == 3;
        const bool works = visit(pool, 10000, 10) == std::vector<int>(10000, 1);
        // _exit skips the exit handlers and buffered output inherited from the parent; the status
        // carries the result, since a failed expectation here would not reach the parent's run.
        _exit(fresh && works ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Other tests in this process share the pool.
    parent_pool.set_thread_count(previous);
}

}  // namespace
