// The distinct userids of the records a merge writes, collected one record
// at a time and handed over ascending at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/userid.h"

namespace palimber {

// A hash set with open addressing: each record costs one probe into a table
// that stays small while the userids repeat, which they do on every forum;
// the sort happens once, over the distinct ones only.
class DistinctUserids {
 public:
  DistinctUserids();

  // Userid 0 marks a removed record and is never collected.
  void add(UseridNumber u) {
    if (u == last_ || u == 0) return;  // runs of one author cost no probe
    last_ = u;
    size_t i = slotOf(u);
    for (;;) {
      const UseridNumber s = slots_[i];
      if (s == u) return;
      if (s == 0) break;
      i = (i + 1) & mask_;
    }
    slots_[i] = u;
    if (++count_ * 2 > slots_.size()) grow();
  }

  size_t size() const { return count_; }

  // The userids collected, ascending; the set is empty afterwards.
  std::vector<UseridNumber> take();

 private:
  // The top bits of the product pick the slot, so that userids differing
  // only in their prefix (the high bits) still spread over the table.
  size_t slotOf(UseridNumber u) const {
    return static_cast<size_t>((uint64_t{static_cast<uint32_t>(u)} * 0x9E3779B97F4A7C15ull) >>
                               shift_);
  }
  void grow();

  std::vector<UseridNumber> slots_;  // 0: free
  size_t mask_ = 0;
  int shift_ = 0;
  size_t count_ = 0;
  UseridNumber last_ = 0;
};

}  // namespace palimber
