// The pool runs every task once, all of them at the same time (a scan's
// pieces wait for one another), and hands a task's failure to the caller
// only after every task is over.
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <stdexcept>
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

}  // namespace
}  // namespace palimber
