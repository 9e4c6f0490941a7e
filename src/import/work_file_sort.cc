#include "import/work_file_sort.h"

#include <cstring>
#include <utility>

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

void sortWorkFile(RecordFile& file, RandomSource& random) {
  const int64_t n = file.recordCount();
  const size_t count = static_cast<size_t>(n);
  std::vector<uint8_t> bytes(count * kRecordSize), sorted(count * kRecordSize);
  // Whole records; bytes past the end read as zeros, as record reads do.
  file.bytes().read(0, bytes.data(), bytes.size());
  std::vector<int32_t> keys(count), order(count);
  for (size_t i = 0; i < count; ++i) {
    keys[i] = getInt32(bytes.data() + i * kRecordSize);
    order[i] = static_cast<int32_t>(i);
  }
  if (n > 0) quickSort(keys, order, 0, n - 1, random);
  for (size_t i = 0; i < count; ++i)
    std::memcpy(sorted.data() + i * kRecordSize,
                bytes.data() + static_cast<size_t>(order[i]) * kRecordSize, kRecordSize);
  file.bytes().write(0, sorted.data(), sorted.size());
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
