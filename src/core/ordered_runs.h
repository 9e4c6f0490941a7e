// Runs of a long output made side by side and taken in order: the workers
// each fill a buffer of a small ring, the calling thread takes them one
// after another and alone does what has effects (writing them out). The
// buffers are used again and again, so a large output never stands in
// memory whole.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "core/worker_pool.h"

namespace palimber {

// make(k, buffer) appends run k to an empty buffer, on any thread;
// take(k, buffer) gets the runs in the order of k, on the calling thread.
// What either throws is thrown here, once every thread has stopped.
template <class Make, class Take>
void makeInOrder(WorkerPool* pool, size_t runs, Make make, Take take) {
  const size_t threads = pool != nullptr && runs > 1 ? pool->threads() : 1;
  if (threads < 2) {
    std::string buffer;
    for (size_t k = 0; k < runs; ++k) {
      buffer.clear();
      make(k, buffer);
      take(k, buffer);
    }
    return;
  }
  // Two buffers a worker: one being filled while the other waits its turn.
  const size_t slots = 2 * (threads - 1);
  std::vector<std::string> buffers(slots);
  std::vector<size_t> made(slots, runs);  // the run a slot holds; runs: none
  std::mutex mutex;
  std::condition_variable madeOne, takenOne;
  size_t next = 0, taken = 0;
  bool stopping = false;
  pool->runTogether(threads, [&](size_t worker) {
    if (worker > 0) {
      for (;;) {
        size_t k;
        {
          std::unique_lock<std::mutex> lock(mutex);
          if (stopping || next == runs) return;
          k = next++;
          // The slot's last run must have been taken.
          takenOne.wait(lock, [&] { return stopping || k < taken + slots; });
          if (stopping) return;
        }
        std::string& buffer = buffers[k % slots];
        buffer.clear();
        try {
          make(k, buffer);
        } catch (...) {
          std::lock_guard<std::mutex> lock(mutex);
          stopping = true;
          madeOne.notify_all();
          takenOne.notify_all();
          throw;
        }
        std::lock_guard<std::mutex> lock(mutex);
        made[k % slots] = k;
        madeOne.notify_all();
      }
    }
    for (size_t k = 0; k < runs; ++k) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        madeOne.wait(lock, [&] { return stopping || made[k % slots] == k; });
        if (stopping) return;
      }
      try {
        take(k, buffers[k % slots]);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        takenOne.notify_all();
        throw;
      }
      std::lock_guard<std::mutex> lock(mutex);
      taken = k + 1;
      takenOne.notify_all();
    }
  });
}

}  // namespace palimber
