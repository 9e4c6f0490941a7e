#include "core/ordered_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace palimber {
namespace {

// Jobs that finish out of order (the early ones take longest) are taken
// back in the order given, with or without workers; a job's exception
// reaches the taker at that job's turn, and the jobs after it are still
// taken.
TEST(OrderedJobsTest, ResultsAndFailuresComeBackInTheOrderGiven) {
  for (size_t threads : {size_t{0}, size_t{1}, size_t{4}}) {
    OrderedJobs jobs(threads);
    constexpr int kJobs = 40;
    std::vector<int> results(kJobs, -1);
    for (int i = 0; i < kJobs; ++i) {
      jobs.submit([i, &results] {
        std::this_thread::sleep_for(std::chrono::microseconds((kJobs - i) * 50));
        if (i == 17) throw std::runtime_error("job 17");
        results[static_cast<size_t>(i)] = i * i;
      });
    }
    EXPECT_EQ(jobs.pending(), static_cast<size_t>(kJobs));
    for (int i = 0; i < kJobs; ++i) {
      if (i == 17) {
        EXPECT_THROW(jobs.takeOldest(), std::runtime_error) << threads << " threads";
        continue;
      }
      ASSERT_TRUE(jobs.takeOldest()) << threads << " threads, job " << i;
      // Taken means finished: its result is there to read.
      EXPECT_EQ(results[static_cast<size_t>(i)], i * i) << threads << " threads, job " << i;
    }
    EXPECT_FALSE(jobs.takeOldest());
    EXPECT_FALSE(jobs.oldestDone());
  }
}

// stop() lets every job given finish before the workers end; after it,
// jobs run at once. Going away with jobs not taken waits for the running
// ones and never runs the rest.
TEST(OrderedJobsTest, StoppingAndGoingAway) {
  {
    OrderedJobs jobs(3);
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i) jobs.submit([&ran] { ++ran; });
    jobs.stop();
    EXPECT_EQ(ran.load(), 20);
    EXPECT_EQ(jobs.threads(), 0u);
    jobs.submit([&ran] { ++ran; });
    EXPECT_EQ(ran.load(), 21);
    EXPECT_TRUE(jobs.oldestDone());
    while (jobs.takeOldest()) {
    }
  }
  std::atomic<int> started{0};
  {
    OrderedJobs jobs(1);
    for (int i = 0; i < 50; ++i) {
      jobs.submit([&started] {
        ++started;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      });
    }
  }
  EXPECT_LT(started.load(), 50);
}

}  // namespace
}  // namespace palimber
