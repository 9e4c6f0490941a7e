// The pool runs every task once, all of them at the same time (a scan's
// pieces wait for one another), and hands a task's failure to the caller
// only after every task is over.
#include "core/worker_pool.h"

#include "core/ordered_runs.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <barrier>
#include <stdexcept>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace palimber {
namespace {

TEST(WorkerPoolTest, TasksRunTogetherAndEachOnce) {
  WorkerPool pool(3);
  ASSERT_EQ(pool.threads(), 4u);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::atomic<int>> ran(4);
    // Each task waits for all the others: a pool that ran them one after
    // another would never get past the barrier.
    std::barrier all(4);
    pool.runTogether(4, [&](size_t k) {
      all.arrive_and_wait();
      ++ran[k];
    });
    for (auto& r : ran) EXPECT_EQ(r.load(), 1);
  }
  // Fewer tasks than threads: the others sit out the round.
  std::atomic<int> count{0};
  pool.runTogether(2, [&](size_t) { ++count; });
  EXPECT_EQ(count.load(), 2);
}

TEST(WorkerPoolTest, AFailedTaskIsThrownOnceAllAreDone) {
  WorkerPool pool(3);
  std::atomic<int> finished{0};
  EXPECT_THROW(pool.runTogether(4,
                                [&](size_t k) {
                                  if (k == 2) throw std::runtime_error("piece");
                                  ++finished;
                                }),
               std::runtime_error);
  EXPECT_EQ(finished.load(), 3);
  // The pool goes on working afterwards.
  pool.runTogether(4, [&](size_t) { ++finished; });
  EXPECT_EQ(finished.load(), 7);
}

TEST(WorkerPoolTest, RunsCoverEveryIndexOnce) {
  for (size_t workers : {0u, 1u, 5u}) {
    WorkerPool pool(workers);
    for (size_t n : {0u, 1u, 7u, 1000u, 12345u}) {
      std::vector<std::atomic<int>> seen(n);
      pool.forEachRun(n, 10, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) ++seen[i];
      });
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(seen[i].load(), 1) << workers << " " << n << " " << i;
    }
  }
}

// Tasks that wait for nothing start on the threads already there, while
// the pool is still being made; each runs once.
TEST(WorkerPoolTest, EachTaskRunsOnceWhileThePoolIsStillMade) {
  for (int round = 0; round < 20; ++round) {
    WorkerPool pool(6);
    ASSERT_EQ(pool.plannedThreads(), 7u);
    std::vector<std::atomic<int>> ran(7);
    pool.runEach(7, [&](size_t k) { ++ran[k]; });
    for (auto& r : ran) EXPECT_EQ(r.load(), 1);
    EXPECT_THROW(pool.runEach(7,
                              [&](size_t k) {
                                if (k == 5) throw std::runtime_error("piece");
                              }),
                 std::runtime_error);
  }
}

// Threads the system will not give: their tasks run on the caller.
TEST(WorkerPoolTest, TasksOfThreadsNeverMadeRunOnTheCaller) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory needs the address space limited here";
#else
  EXPECT_EXIT(
      {
        // Room for a few thread stacks only.
        struct rlimit r;
        getrlimit(RLIMIT_AS, &r);
        FILE* f = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (f == nullptr || std::fscanf(f, "%lu", &pages) != 1) std::exit(3);
        std::fclose(f);
        r.rlim_cur = pages * 4096 + (64ul << 20);
        setrlimit(RLIMIT_AS, &r);
        WorkerPool pool(100);
        std::vector<std::atomic<int>> ran(101);
        std::atomic<int> onCaller{0};
        const std::thread::id caller = std::this_thread::get_id();
        pool.runEach(101, [&](size_t k) {
          ++ran[k];
          if (std::this_thread::get_id() == caller) ++onCaller;
        });
        for (auto& n : ran)
          if (n.load() != 1) std::exit(1);
        std::exit(pool.threads() < 101 && onCaller.load() == static_cast<int>(102 - pool.threads()) ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

// Runs made side by side are taken in order, on the calling thread alone,
// and each buffer comes to its run empty, though the ring reuses them.
TEST(WorkerPoolTest, RunsMadeInOrderAreTakenInOrder) {
  for (size_t workers : {0u, 1u, 6u}) {
    WorkerPool pool(workers);
    for (size_t runs : {0u, 1u, 2u, 13u, 500u}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(runs) + " runs");
      const std::thread::id caller = std::this_thread::get_id();
      std::string all, want;
      makeInOrder(
          &pool, runs,
          [&](size_t k, std::string& b) {
            EXPECT_TRUE(b.empty());
            // Uneven work, so that later runs are often made first.
            for (size_t i = 0; i < (k * 7919) % 97; ++i) b += static_cast<char>('a' + k % 26);
            b += std::to_string(k) + ";";
          },
          [&](size_t k, const std::string& b) {
            EXPECT_EQ(caller, std::this_thread::get_id());
            EXPECT_EQ(b.substr(b.size() - std::to_string(k).size() - 1), std::to_string(k) + ";");
            all += b;
          });
      for (size_t k = 0; k < runs; ++k) want += std::string((k * 7919) % 97, static_cast<char>('a' + k % 26)) + std::to_string(k) + ";";
      EXPECT_EQ(want, all);
    }
  }
}

// A failure on either side ends every thread and reaches the caller: a
// write that fails while the workers wait for room, a run that cannot be
// made while the caller waits for it.
TEST(WorkerPoolTest, AFailureWhileMakingInOrderStopsEveryThread) {
  WorkerPool pool(4);
  for (size_t failing : {0u, 3u, 40u, 99u}) {
    size_t taken = 0;
    EXPECT_THROW(makeInOrder(
                     &pool, 100, [](size_t k, std::string& b) { b = std::to_string(k); },
                     [&](size_t k, const std::string&) {
                       if (k == failing) throw std::runtime_error("write");
                       ++taken;
                     }),
                 std::runtime_error);
    EXPECT_EQ(failing, taken);
    EXPECT_THROW(makeInOrder(
                     &pool, 100,
                     [&](size_t k, std::string& b) {
                       if (k == failing) throw std::runtime_error("make");
                       b = "x";
                     },
                     [](size_t, const std::string&) {}),
                 std::runtime_error);
  }
  // The pool still works.
  size_t n = 0;
  makeInOrder(&pool, 10, [](size_t, std::string& b) { b = "y"; }, [&](size_t, const std::string&) { ++n; });
  EXPECT_EQ(10u, n);
}

}  // namespace
}  // namespace palimber
