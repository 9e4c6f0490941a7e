/*
 * Spreads numbered tasks over kept threads and the caller. post publishes the task, its count and
 * a new round under mutex_; the worker with index i wakes in workLoop and takes task i + 1, while
 * finish runs task 0 on the caller. finish then waits until running_ is zero, so the task
 * reference stays valid for as long as a worker uses it.
 */
#include "core/worker_pool.h"

#include <pthread.h>
#include <signal.h>

namespace palimber {

WorkerPool::WorkerPool(size_t workers) : planned_(workers) {
  auto launch = [this, workers] {
    std::vector<std::thread> made;
    for (size_t i = 0; i < workers; ++i) {
      try {
        made.emplace_back([this, i] { workLoop(i); });
      } catch (const std::system_error&) {
        break;  // the ones made will do
      }
    }
    // workers_ and launched_ change under one lock, so whoever sees launched_ set there also sees
    // the final thread count.
    std::lock_guard<std::mutex> lock(mutex_);
    workers_ = std::move(made);
    launched_ = true;
    launchedChange_.notify_all();
    // A task posted for a thread that could not be made goes to the caller.
    finished_.notify_all();
  };
  // New threads inherit the signal mask, so signals are blocked before the launcher starts and its
  // workers get the same mask; the caller's own mask is restored afterwards.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    launcher_ = std::thread(launch);
  } catch (const std::system_error&) {
    launched_ = true;  // no workers: the caller does every task
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void WorkerPool::waitForLaunch() {
  std::unique_lock<std::mutex> lock(mutex_);
  launchedChange_.wait(lock, [this] { return launched_; });
}

size_t WorkerPool::threads() {
  waitForLaunch();
  return workers_.size() + 1;
}

WorkerPool::~WorkerPool() {
  waitForLaunch();
  if (launcher_.joinable()) launcher_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

size_t WorkerPool::workersForCores() {
  const size_t cores = std::thread::hardware_concurrency();
  return cores > 1 ? cores - 1 : 0;
}

void WorkerPool::runTogether(size_t count, const std::function<void(size_t)>& task) {
  // threads() waits for the launch: tasks that wait for one another would deadlock if the caller
  // had to run two in turn.
  count = std::min(count, threads());
  post(count, task);
  finish(count, task);
}

void WorkerPool::runEach(size_t count, const std::function<void(size_t)>& task) {
  count = std::min(count, plannedThreads());
  post(count, task);
  finish(count, task);
}

void WorkerPool::post(size_t count, const std::function<void(size_t)>& task) {
  // Sized before the early return, because finish stores an exception of task 0 here even when no
  // worker takes part. Each task has its own slot, so threads store errors without the lock.
  errors_.assign(count, nullptr);
  if (count <= 1) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = count;
    running_ = count - 1;
    ++round_;
  }
  wake_.notify_all();
}

void WorkerPool::finish(size_t count, const std::function<void(size_t)>& task) {
  try {
    if (count > 0) task(0);
  } catch (...) {
    errors_[0] = std::current_exception();
  }
  if (count > 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Threads still being made take their tasks as they come; once all
    // are made, the tasks of any that could not be are the caller's.
    finished_.wait(lock, [&] { return running_ == 0 || launched_; });
    const size_t made = workers_.size();
    // With count 5 and 2 workers made, the caller runs tasks 3 and 4 and takes 2 off running_. The
    // test of running_ matters: workers may finish everything before the launcher fills workers_,
    // and the tasks would then run twice.
    if (running_ != 0 && made + 1 < count) {
      lock.unlock();
      for (size_t k = made + 1; k < count; ++k) {
        try {
          task(k);
        } catch (...) {
          errors_[k] = std::current_exception();
        }
      }
      lock.lock();
      running_ -= count - (made + 1);
    }
    finished_.wait(lock, [&] { return running_ == 0; });
    task_ = nullptr;
  }
  // Of several exceptions, the one from the lowest task number is thrown.
  for (const std::exception_ptr& e : errors_)
    if (e) std::rethrow_exception(e);
}

void WorkerPool::workLoop(size_t index) {
  // Starting from 0 lets a thread made after post still notice the current round and take its
  // task.
  uint64_t seen = 0;
  for (;;) {
    const std::function<void(size_t)>* task;
    size_t k;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
      k = index + 1;
      if (k >= count_) continue;
      task = task_;
    }
    try {
      (*task)(k);
    } catch (...) {
      errors_[k] = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (--running_ == 0) finished_.notify_one();
  }
}

}  // namespace palimber
