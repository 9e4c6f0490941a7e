#include "import/capture_files.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "console/fatal_error.h"
#include "core/ordered_jobs.h"
#include "db/buffered_file.h"
#include "import/capture_reader.h"

namespace palimber {
namespace {

// A file up to this size is read whole and picked apart on a worker; a
// larger one is read through a window where it stands, so that memory
// never holds more than a few files' worth.
constexpr uint64_t kWholeFileLimit = uint64_t{4} << 20;
// Files go to a worker in batches of about this many bytes: one wake-up of
// a worker costs about as much as picking apart a small file.
constexpr size_t kBatchBytes = size_t{512} << 10;
constexpr size_t kBatchFiles = 32;
// Batches read ahead of the messages handed on, at most, per worker.
constexpr size_t kBatchesPerWorker = 3;
constexpr size_t kWorkers = 8;
constexpr size_t kLargeFileWindow = size_t{1} << 20;
constexpr size_t kRecordBatch = 4096;

// Several files read whole, one after another in one buffer, and the
// messages found in them. Kept for the next batch once handed on: fresh
// memory costs more than reading into memory used before.
class CapturedBatch {
 public:
  bool empty() const { return ends_.empty(); }
  size_t size() const { return size_; }
  size_t files() const { return ends_.size(); }

  // Room for n more bytes at the end; add() counts them in.
  uint8_t* room(size_t n) {
    if (size_ + n > capacity_) {
      const size_t capacity = std::max(size_ + n, 2 * capacity_);
      std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]);
      if (size_ > 0) std::copy(data_.get(), data_.get() + size_, bigger.get());
      data_ = std::move(bigger);
      capacity_ = capacity;
    }
    return data_.get() + size_;
  }
  void add(size_t n) {
    size_ += n;
    ends_.push_back(size_);
  }

  void read(int16_t section, bool cutoffApplies, PackedDate cutoffDate) {
    size_t start = 0;
    for (const size_t end : ends_) {
      readCapturedBytes(data_.get() + start, end - start, section, cutoffApplies, cutoffDate,
                        [this](const MessageRecord& r) { records_.push_back(r); });
      start = end;
    }
  }
  const std::vector<MessageRecord>& records() const { return records_; }

  void clear() {
    size_ = 0;
    ends_.clear();
    records_.clear();
  }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_ = 0;
  size_t size_ = 0;
  std::vector<size_t> ends_;  // where each file's bytes end
  std::vector<MessageRecord> records_;
};

}  // namespace

void readCapturedFiles(FileSystem& fs, const std::vector<std::string>& names,
                       int16_t sectionNumber, bool cutoffApplies, PackedDate cutoffDate,
                       const std::function<void(std::span<const MessageRecord>)>& takeRecords) {
  // Made before the workers, so that they are gone (their jobs finished)
  // before the batches they read go.
  std::deque<std::unique_ptr<CapturedBatch>> ahead, spare;  // ahead: one per job, oldest first
  OrderedJobs jobs(OrderedJobs::threadsFor(std::min(kWorkers, names.size() / 8)));
  const size_t maxAhead = kBatchesPerWorker * std::max<size_t>(jobs.threads(), 1);
  auto handOnOldest = [&] {
    jobs.takeOldest();
    std::unique_ptr<CapturedBatch> done = std::move(ahead.front());
    ahead.pop_front();
    if (!done->records().empty()) takeRecords(done->records());
    done->clear();
    spare.push_back(std::move(done));
  };
  std::unique_ptr<CapturedBatch> batch;
  auto submit = [&] {
    if (!batch || batch->empty()) return;
    CapturedBatch* b = batch.get();
    ahead.push_back(std::move(batch));
    jobs.submit([b, sectionNumber, cutoffApplies, cutoffDate] {
      b->read(sectionNumber, cutoffApplies, cutoffDate);
    });
    while (jobs.pending() >= maxAhead || jobs.oldestDone()) handOnOldest();
  };

  for (const std::string& name : names) {
    if (name.find('\0') != std::string::npos) continue;
    std::unique_ptr<File> f;
    IoResult r = fs.open(name, OpenMode::kRead, &f);
    if (r.status == IoStatus::kNotFound) continue;  // missing: passed over
    check(r);
    uint64_t length = 0;
    check(f->length(&length));
    if (length == 0) continue;  // empty: passed over
    if (length > kWholeFileLimit) {
      submit();
      while (jobs.pending() > 0) handOnOldest();
      BufferedFile file(std::move(f), name, kLargeFileWindow);
      std::vector<MessageRecord> records;
      readCapturedFile(file, sectionNumber, cutoffApplies, cutoffDate,
                       [&](const MessageRecord& rec) {
                         records.push_back(rec);
                         if (records.size() == kRecordBatch) {
                           takeRecords(records);
                           records.clear();
                         }
                       });
      if (!records.empty()) takeRecords(records);
      file.close();
      continue;
    }
    if (!batch) {
      if (spare.empty()) {
        batch = std::make_unique<CapturedBatch>();
      } else {
        batch = std::move(spare.front());
        spare.pop_front();
      }
    }
    size_t got = 0;
    check(f->readAt(0, batch->room(static_cast<size_t>(length)), static_cast<size_t>(length), &got));
    batch->add(got);
    {
      std::unique_ptr<File> closing = std::move(f);
      check(closing->close());
    }
    if (batch->size() >= kBatchBytes || batch->files() >= kBatchFiles) submit();
  }
  submit();
  while (jobs.pending() > 0) handOnOldest();
}

}  // namespace palimber
