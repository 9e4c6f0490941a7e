#include "db/merge_output.h"

#include "console/fatal_error.h"

namespace palimber {
namespace {

// Bytes of the new database written at a time: whole records.
constexpr size_t kOutputBlock = (size_t{1} << 20) / kRecordSize * kRecordSize;

}  // namespace

MergeOutput::MergeOutput(File& file, DistinctUserids& userids)
    : file_(file),
      userids_(userids),
      block_(new uint8_t[kOutputBlock]),
      blockEnd_(block_.get() + kOutputBlock),
      out_(block_.get()) {}

void MergeOutput::append(const uint8_t* bytes, size_t n) {
  if (n == 0) return;
  lastWritten_ = getInt32(bytes + n - kRecordSize);
  // Small pieces gather in the block: a write call per piece costs more
  // than the copy.
  if (n < kOutputBlock / 2) {
    if (static_cast<size_t>(blockEnd_ - out_) < n) flush();
    std::memcpy(out_, bytes, n);
    out_ += n;
    return;
  }
  flush();
  write(bytes, n);
}

uint64_t MergeOutput::finish() {
  flush();
  return offset_;
}

void MergeOutput::flush() {
  const size_t n = static_cast<size_t>(out_ - block_.get());
  out_ = block_.get();
  write(block_.get(), n);
}

void MergeOutput::write(const uint8_t* bytes, size_t n) {
  if (n == 0) return;
  if (offset_ == 0) firstDate_ = getInt16(bytes + 4);
  lastDate_ = getInt16(bytes + n - kRecordSize + 4);
  check(file_.writeAt(offset_, bytes, n));
  offset_ += n;
}

}  // namespace palimber
