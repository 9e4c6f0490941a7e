// Positions of the userids of the userid list, found in constant time.
//
// A report looks up the userid of every record; on a large database that
// lookup is most of the scan, and a hash table answers it several times
// faster than halving the sorted list. For a list in ascending order, as
// the userid list file holds it, the answer is the same as findUseridIndex:
// the position from 1, or 0 when the userid is not in the list.
#pragma once

#include <cstdint>
#include <vector>

#include "core/userid.h"
#include "db/merge_engine.h"

namespace palimber {

class UseridPositions {
 public:
  explicit UseridPositions(const std::vector<UseridNumber>& list);

  int64_t find(UseridNumber u) const {
    if (slots_.empty()) return findUseridIndex(list_, u);
    for (size_t i = slot(u);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.position == 0) return 0;
      if (s.key == u) return s.position;
    }
  }

 private:
  size_t slot(UseridNumber u) const {
    return static_cast<size_t>((static_cast<uint32_t>(u) * 0x9E3779B1u) >> shift_);
  }

  const std::vector<UseridNumber>& list_;
  // Empty when the memory for the table was not there: then the lookups
  // halve the list instead.
  struct Slot {
    UseridNumber key;
    int32_t position;  // 0: empty
  };
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  int shift_ = 0;
};

}  // namespace palimber
