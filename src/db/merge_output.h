// The written side of a merge: the write rule, the new database in large
// blocks, its first and last dates and its distinct userids. Records are
// copied as they stand, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/file_system.h"
#include "db/distinct_userids.h"
#include "db/record_format.h"
#include "db/record_merge.h"

namespace palimber {

class MergeOutput {
 public:
  MergeOutput(File& file, DistinctUserids& userids);

  // One record: written unless it repeats the last written number or is
  // marked removed. The last written number starts at 0.
  void takeOne(const uint8_t* p) {
    const int32_t number = getInt32(p);
    const UseridNumber userid = getInt32(p + 7);
    if (number == lastWritten_ || userid == 0) return;
    if (out_ == blockEnd_) flush();
    std::memcpy(out_, p, kRecordSize);
    out_ += kRecordSize;
    lastWritten_ = number;
    userids_.add(userid);
  }

  // The records of run `run` from p on, up to end or to the first one whose
  // key is not below `bound`; returns where it stopped.
  const uint8_t* takeRun(const uint8_t* p, const uint8_t* end, size_t run, int64_t bound) {
    while (p != end) {
      if (out_ == blockEnd_) flush();
      const size_t room = static_cast<size_t>(blockEnd_ - out_) / kRecordSize;
      const size_t left = static_cast<size_t>(end - p) / kRecordSize;
      const uint8_t* stop = p + std::min(room, left) * kRecordSize;
      uint8_t* out = out_;
      int32_t last = lastWritten_;
      bool stopped = false;
      for (; p != stop; p += kRecordSize) {
        const int32_t number = getInt32(p);
        if (mergeKey(number, run) >= bound) {
          stopped = true;
          break;
        }
        const UseridNumber userid = getInt32(p + 7);
        if (number != last && userid != 0) {
          std::memcpy(out, p, kRecordSize);
          out += kRecordSize;
          last = number;
          userids_.add(userid);
        }
      }
      out_ = out;
      lastWritten_ = last;
      if (stopped) break;
    }
    return p;
  }

  // Records the rule has been applied to already, in a part of the merge
  // done apart: written as they stand, their userids collected by the
  // caller.
  void append(const uint8_t* bytes, size_t n);

  bool anyWritten() const { return offset_ > 0 || out_ != block_.get(); }

  // Writes what is left; returns the bytes written in all.
  uint64_t finish();
  PackedDate firstDate() const { return firstDate_; }
  PackedDate lastDate() const { return lastDate_; }

 private:
  void flush();
  // Bytes at the end of the new database, whole records.
  void write(const uint8_t* bytes, size_t n);

  File& file_;
  DistinctUserids& userids_;
  std::unique_ptr<uint8_t[]> block_;
  uint8_t* blockEnd_;
  uint8_t* out_;
  uint64_t offset_ = 0;
  int32_t lastWritten_ = 0;
  PackedDate firstDate_ = 0, lastDate_ = 0;
};

}  // namespace palimber
