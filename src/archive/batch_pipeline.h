// Batches of messages found one after another on a thread of their own and
// finished (parsed, decoded) side by side on worker threads, then handed
// back in the order they were found: a reader's scan of its bytes, which
// must go in order, overlaps with the work on each message, which need not.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/archive_reader.h"

namespace palimber::archive {

template <class Batch>
class BatchPipeline {
 public:
  // `produce` fills an emptied batch on the scanning thread and returns
  // false once nothing follows it (the batch it filled is still handed
  // back); `finish` completes a batch on worker `w` (below `workers`). At
  // most `inFlight` batches are found and not handed back yet.
  BatchPipeline(size_t workers, size_t inFlight, std::function<bool(Batch&)> produce,
                std::function<void(Batch&, size_t w)> finish)
      : produce_(std::move(produce)), finish_(std::move(finish)), inFlight_(std::max<size_t>(inFlight, 2)) {
    // Signals reach the thread that handles the run's files, never these.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    scanner_ = std::thread([this] { scan(); });
    for (size_t w = 0; w < std::max<size_t>(workers, 1); ++w) workers_.emplace_back([this, w] { work(w); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  ~BatchPipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    scanner_.join();
    for (std::thread& t : workers_) t.join();
  }
  BatchPipeline(const BatchPipeline&) = delete;
  BatchPipeline& operator=(const BatchPipeline&) = delete;

  // The next batch in order, finished; null once all were handed back. It
  // stays valid until the next call.
  Batch* next() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (handedOut_) {
      spare_.push_back(std::move(order_.front()->batch));
      order_.pop_front();
      handedOut_ = false;
      changed_.notify_all();
    }
    changed_.wait(lock, [this] { return (!order_.empty() && order_.front()->done) || (scanned_ && order_.empty()); });
    if (order_.empty()) return nullptr;
    handedOut_ = true;
    return order_.front()->batch.get();
  }

 private:
  struct Slot {
    std::unique_ptr<Batch> batch;
    bool done = false;
  };

  void scan() {
    for (bool more = true; more;) {
      std::unique_ptr<Batch> batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || order_.size() < inFlight_; });
        if (stopping_) break;
        if (!spare_.empty()) {
          batch = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      if (!batch) batch = std::make_unique<Batch>();
      more = produce_(*batch);
      std::lock_guard<std::mutex> lock(mutex_);
      order_.push_back(std::make_unique<Slot>());
      order_.back()->batch = std::move(batch);
      waiting_.push_back(order_.back().get());
      changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    scanned_ = true;
    changed_.notify_all();
  }

  void work(size_t w) {
    for (;;) {
      Slot* slot;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty() || scanned_; });
        if (waiting_.empty()) {
          if (stopping_ || scanned_) return;
          continue;
        }
        slot = waiting_.front();
        waiting_.pop_front();
      }
      finish_(*slot->batch, w);
      std::lock_guard<std::mutex> lock(mutex_);
      slot->done = true;
      changed_.notify_all();
    }
  }

  std::function<bool(Batch&)> produce_;
  std::function<void(Batch&, size_t)> finish_;
  size_t inFlight_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Slot>> order_;  // found, not handed back
  std::deque<Slot*> waiting_;                // found, not finished nor begun
  std::vector<std::unique_ptr<Batch>> spare_;
  bool handedOut_ = false;
  bool scanned_ = false;
  bool stopping_ = false;
  std::thread scanner_;
  std::vector<std::thread> workers_;
};

// Workers for a reader's pipeline on this machine: none where there is a
// single core (the reader then works alone).
size_t pipelineWorkers();

}  // namespace palimber::archive

namespace palimber::archive {

// A reader whose scan (Scanner: `bool scan(Piece&)`, false at the end or
// a failure, then `status()` and `result()`) runs on a thread of its own
// once a file proves long, while Builders (one per worker: `void
// build(Piece&, ArchiveMessage&)`) make the messages of what it found. The
// messages and their order are those of scanning and building one by one.
template <class Scanner, class Builder>
class PipelinedReader : public ArchiveReader {
 public:
  // `makeBuilder()` makes each thread's builder; the threads as `limits`
  // say.
  PipelinedReader(std::unique_ptr<Scanner> scanner, std::function<std::unique_ptr<Builder>()> makeBuilder,
                  const ReaderLimits& limits)
      : scanner_(std::move(scanner)), makeBuilder_(std::move(makeBuilder)), own_(makeBuilder_()),
        alone_(limits.aloneMessages),
        workers_(limits.workers < 0 ? pipelineWorkers() : static_cast<size_t>(limits.workers)) {}
  ~PipelinedReader() override { pipeline_.reset(); }

  ReadStatus next(ArchiveMessage& out) override {
    if (!pipeline_) {
      if (done_) return scanner_->status();
      if (read_++ < alone_ || workers_ == 0) {
        typename Scanner::Piece& p = single_;
        if (!scanner_->scan(p)) {
          done_ = true;
          return scanner_->status();
        }
        own_->build(p, out);
        return ReadStatus::kMessage;
      }
      start();
    }
    while (batch_ == nullptr || at_ == batch_->count) {
      if (batch_ != nullptr && batch_->last) return scanner_->status();
      batch_ = pipeline_->next();
      at_ = 0;
      if (batch_ == nullptr) return scanner_->status();
    }
    std::swap(out, batch_->messages[at_++]);
    return ReadStatus::kMessage;
  }
  const ReadResult& result() const override { return scanner_->result(); }

 private:
  static constexpr size_t kBatch = 256;
  struct Batch {
    std::vector<typename Scanner::Piece> pieces{kBatch};
    std::vector<ArchiveMessage> messages{kBatch};
    size_t count = 0;
    bool last = false;
  };

  void start() {
    for (size_t w = 0; w < workers_; ++w) builders_.push_back(makeBuilder_());
    pipeline_ = std::make_unique<BatchPipeline<Batch>>(
        workers_, workers_ * 4,
        [this](Batch& b) {
          b.count = 0;
          b.last = false;
          while (b.count < kBatch) {
            if (!scanner_->scan(b.pieces[b.count])) {
              b.last = true;
              return false;
            }
            ++b.count;
          }
          return true;
        },
        [this](Batch& b, size_t w) {
          for (size_t k = 0; k < b.count; ++k) builders_[w]->build(b.pieces[k], b.messages[k]);
        });
  }

  std::unique_ptr<Scanner> scanner_;
  std::function<std::unique_ptr<Builder>()> makeBuilder_;
  std::unique_ptr<Builder> own_;
  typename Scanner::Piece single_;
  // Messages read alone first: a short file never starts a thread.
  uint64_t alone_;
  size_t workers_;
  uint64_t read_ = 0;
  bool done_ = false;
  std::vector<std::unique_ptr<Builder>> builders_;
  std::unique_ptr<BatchPipeline<Batch>> pipeline_;
  Batch* batch_ = nullptr;
  size_t at_ = 0;
};

}  // namespace palimber::archive
