// Threads kept for the pieces of a scan and the long tail of a large report
// (rows made, lines formatted): made once, while the run is still opening
// its files, instead of for each pass; a short run would otherwise spend
// more on making threads than on its work.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace palimber {

class WorkerPool {
 public:
  // Starts up to `workers` threads (fewer when the system gives no more),
  // made by a thread of their own while the caller goes on. They take no
  // signals: those reach the thread that handles the run's files.
  explicit WorkerPool(size_t workers);
  // Waits for the task running, then ends the workers.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Workers for a pool that keeps every core busy besides the caller.
  static size_t workersForCores();

  // The tasks a run can have at the same time: the workers and the caller
  // (once they are all made).
  size_t threads();

  // Runs task(k) for every k below `count` (at most threads()), each on a
  // thread of its own and all at the same time, so that they may wait for
  // one another; the caller takes k = 0. Returns once every task is done;
  // what one threw is thrown here. Called from one thread at a time.
  void runTogether(size_t count, const std::function<void(size_t)>& task);

  // The tasks a run can have once every thread asked for is made; known
  // at once (the threads may fail to come, and their tasks then go to the
  // caller).
  size_t plannedThreads() const { return planned_ + 1; }
  // Runs task(k) for every k below `count` (at most plannedThreads()),
  // each on a thread of its own as soon as that thread is there, for tasks
  // that wait for nothing but themselves: a pool still being made starts
  // the ones it has. The caller takes k = 0, and those whose threads could
  // not be made. Returns once every task is done; what one threw is thrown
  // here.
  void runEach(size_t count, const std::function<void(size_t)>& task);
  // Calls work(from, to) for runs over [0, n) of at least `minRun`
  // indexes, one run a thread.
  template <class Work>
  void forEachRun(size_t n, size_t minRun, Work work) {
    const size_t runs = std::clamp<size_t>(n / std::max<size_t>(1, minRun), 1, threads());
    if (runs == 1) {
      work(size_t{0}, n);
      return;
    }
    runTogether(runs, [&](size_t k) { work(n * k / runs, n * (k + 1) / runs); });
  }

 private:
  void workLoop(size_t index);
  void waitForLaunch();
  void post(size_t count, const std::function<void(size_t)>& task);
  void finish(size_t count, const std::function<void(size_t)>& task);

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  const std::function<void(size_t)>* task_ = nullptr;
  size_t count_ = 0;
  uint64_t round_ = 0;
  size_t running_ = 0;
  bool stopping_ = false;
  bool launched_ = false;
  size_t planned_ = 0;
  std::condition_variable launchedChange_;
  std::thread launcher_;
  std::vector<std::exception_ptr> errors_;
  std::vector<std::thread> workers_;
};

// pool->forEachRun(...), or work(0, n) on this thread when there is no pool.
template <class Work>
void forEachRun(WorkerPool* pool, size_t n, size_t minRun, Work work) {
  if (pool != nullptr) {
    pool->forEachRun(n, minRun, work);
  } else {
    work(size_t{0}, n);
  }
}

}  // namespace palimber
