#include "import/work_file_sort.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "db/run_state.h"
#include "console/print.h"
#include "db/file_names.h"
#include "db/record_file.h"

namespace palimber {

void quickSort(std::vector<int32_t>& keys, std::vector<int32_t>& order, int64_t lo, int64_t hi,
               RandomSource& random) {
  auto swapAt = [&](int64_t a, int64_t b) {
    std::swap(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
    std::swap(order[static_cast<size_t>(a)], order[static_cast<size_t>(b)]);
  };
  auto key = [&](int64_t i) { return keys[static_cast<size_t>(i)]; };
  // The smaller part recurses, the larger one loops: depth stays logarithmic.
  while (lo < hi) {
    if (hi - lo == 1) {
      if (key(lo) > key(hi)) swapAt(lo, hi);
      return;
    }
    int64_t p = lo + static_cast<int64_t>(random.next() * static_cast<double>(hi - lo + 1));
    if (p > hi) p = hi;
    swapAt(p, hi);
    const int32_t pivot = key(hi);
    // After a swap both scans go on where they stopped: everything they
    // passed stays on its side, so starting them again from lo and hi would
    // stop them at the same places, only later.
    int64_t i = lo, j = hi;
    for (;;) {
      while (i < j && key(i) <= pivot) ++i;
      while (j > i && key(j) >= pivot) --j;
      if (i >= j) break;
      swapAt(i, j);
    }
    swapAt(i, hi);
    if (i - lo < hi - i) {
      quickSort(keys, order, lo, i - 1, random);
      lo = i + 1;
    } else {
      quickSort(keys, order, i + 1, hi, random);
      hi = i - 1;
    }
  }
}

namespace {

// Sorts `count` whole records at `bytes` in place by their message numbers.
void sortRecords(std::vector<uint8_t>& bytes, RandomSource& random) {
  const size_t count = bytes.size() / kRecordSize;
  if (count == 0) return;
  std::vector<int32_t> keys(count), order(count);
  for (size_t i = 0; i < count; ++i) {
    keys[i] = getInt32(bytes.data() + i * kRecordSize);
    order[i] = static_cast<int32_t>(i);
  }
  quickSort(keys, order, 0, static_cast<int64_t>(count) - 1, random);
  std::vector<uint8_t> sorted(bytes.size());
  for (size_t i = 0; i < count; ++i)
    std::memcpy(sorted.data() + i * kRecordSize,
                bytes.data() + static_cast<size_t>(order[i]) * kRecordSize, kRecordSize);
  bytes.swap(sorted);
}

// The whole records of an open work file; bytes past its end read as
// zeros, as record reads do.
std::vector<uint8_t> recordBytes(RecordFile& file) {
  std::vector<uint8_t> bytes(static_cast<size_t>(file.recordCount()) * kRecordSize);
  file.bytes().read(0, bytes.data(), bytes.size());
  return bytes;
}

// Work files waiting for their sort, at most: each holds a file open.
constexpr size_t kMaxWaiting = 64;
// Work files sorted by one job: a wake-up of the worker costs about as
// much as a sort.
constexpr size_t kFilesPerJob = 8;

}  // namespace

void sortWorkFile(RecordFile& file, RandomSource& random) {
  std::vector<uint8_t> bytes = recordBytes(file);
  sortRecords(bytes, random);
  file.bytes().write(0, bytes.data(), bytes.size());
}

WorkFileSorter::WorkFileSorter(RandomSource& random)
    : random_(random), jobs_(OrderedJobs::threadsFor(1)) {}

WorkFileSorter::~WorkFileSorter() = default;

void WorkFileSorter::complete(std::unique_ptr<RecordFile> file) {
  auto w = std::make_unique<Waiting>();
  w->file = std::move(file);
  w->bytes = recordBytes(*w->file);
  waiting_.push_back(std::move(w));
  if (waiting_.size() - submitted_ >= kFilesPerJob) submit();
  while (jobs_.oldestDone() || waiting_.size() > kMaxWaiting) closeOldest();
}

void WorkFileSorter::submit() {
  std::vector<Waiting*> files;
  for (size_t i = submitted_; i < waiting_.size(); ++i) files.push_back(waiting_[i].get());
  if (files.empty()) return;
  submitted_ = waiting_.size();
  jobSizes_.push_back(files.size());
  // One worker takes the files in the order given, so the draws come in
  // the same order as when each file is sorted where it is completed.
  jobs_.submit([this, files = std::move(files)] {
    for (Waiting* w : files) sortRecords(w->bytes, random_);
  });
}

void WorkFileSorter::finish() {
  while (!waiting_.empty()) closeOldest();
  jobs_.stop();
}

void WorkFileSorter::closeOldest() {
  if (jobSizes_.empty()) submit();
  jobs_.takeOldest();
  const size_t n = jobSizes_.front();
  jobSizes_.pop_front();
  for (size_t i = 0; i < n; ++i) {
    std::unique_ptr<Waiting> w = std::move(waiting_.front());
    waiting_.pop_front();
    --submitted_;
    w->file->bytes().write(0, w->bytes.data(), w->bytes.size());
    w->file->close();
  }
}

void sortWorkFiles(RunState& state) {
  for (int64_t k = 1; k <= state.workFileCount; ++k) {
    print(state.console, {"Sorting work file", k, "..."}, LineEnd::kKeep);
    if (k > state.workFilesSorted) {
      state.workFileName = state.workFileNames[static_cast<size_t>(k - 1)];
      std::unique_ptr<RecordFile> f =
          RecordFile::open(state.fs(), state.workFileName, OpenMode::kOwnReadWrite);
      sortWorkFile(*f, state.platform.random);
      f->close();
      state.workFilesSorted = k;
    }
    print(state.console, {"done"});
  }
}

}  // namespace palimber
