// Jobs computed side by side on worker threads and taken back one by one in
// the order they were given. The workers only compute: every file
// operation, every effect a job's result has, stays with the thread that
// takes the results, so that what happens is the same in every run.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace palimber {

class OrderedJobs {
 public:
  // Up to `threads` workers; with none, each job runs in submit(). The
  // workers take no signals: those reach the thread that handles the run's
  // files.
  explicit OrderedJobs(size_t threads);
  // Waits for the jobs running and drops those not started.
  ~OrderedJobs();
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Workers to use on this machine for work that keeps `wanted` of them
  // busy: none on a single core.
  static size_t threadsFor(size_t wanted);

  size_t threads() const { return threads_.size(); }
  // Jobs given and not taken back yet.
  size_t pending() const { return order_.size(); }

  void submit(std::function<void()> job);
  // True when the oldest job not taken back is finished.
  bool oldestDone();
  // Waits for the oldest job not taken back; false when there is none. An
  // exception the job ended with is thrown here, in the taking thread.
  bool takeOldest();
  // Ends the workers once every job given is finished; later ones run in
  // submit(). A process with threads pays
  // for some things a single thread does not (growing its table of open
  // files waits for every thread to pass a quiet point), so workers should
  // not outlive their work.
  void stop();

 private:
  struct Slot {
    std::function<void()> job;
    bool done = false;
    std::exception_ptr error;
  };
  void work();

  std::mutex mutex_;
  std::condition_variable started_, finished_;
  std::deque<std::unique_ptr<Slot>> order_;  // given, not taken back
  std::deque<Slot*> queue_;                  // not started
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace palimber
