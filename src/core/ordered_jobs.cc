#include "core/ordered_jobs.h"

#include <signal.h>

#include <algorithm>
#include <system_error>

namespace palimber {

OrderedJobs::OrderedJobs(size_t threads) {
  // A thread inherits the signal mask of its maker: block everything while
  // the workers are made, so that a handler never runs on one of them.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  for (size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones made do the work
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

OrderedJobs::~OrderedJobs() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
  }
  stop();
}

void OrderedJobs::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  started_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

size_t OrderedJobs::threadsFor(size_t wanted) {
  const size_t cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min(wanted, cores);
}

void OrderedJobs::submit(std::function<void()> job) {
  auto slot = std::make_unique<Slot>();
  slot->job = std::move(job);
  if (threads_.empty()) {
    try {
      slot->job();
    } catch (...) {
      slot->error = std::current_exception();
    }
    slot->done = true;
    order_.push_back(std::move(slot));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(slot.get());
    order_.push_back(std::move(slot));
  }
  started_.notify_one();
}

bool OrderedJobs::oldestDone() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !order_.empty() && order_.front()->done;
}

bool OrderedJobs::takeOldest() {
  std::unique_ptr<Slot> slot;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (order_.empty()) return false;
    finished_.wait(lock, [this] { return order_.front()->done; });
    slot = std::move(order_.front());
    order_.pop_front();
  }
  if (slot->error) std::rethrow_exception(slot->error);
  return true;
}

void OrderedJobs::work() {
  for (;;) {
    Slot* slot;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      started_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to start
      slot = queue_.front();
      queue_.pop_front();
    }
    // Nothing may leave the thread: whatever the job throws is kept for
    // the taker.
    std::exception_ptr error;
    try {
      slot->job();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot->error = error;
      slot->done = true;
    }
    finished_.notify_all();
  }
}

}  // namespace palimber
