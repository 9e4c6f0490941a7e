// The distinct userids of the current period of a userid-mode scan.
//
// A userid of the userid list is marked with the number of the period in
// which it was last inserted, so emptying the list for the next period is
// one increment, however many userids a period (a year) holds. Userids
// missing from the list (a damaged or stale list) are stamped the same way
// in a hash table of their own.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/userid.h"
#include "stats/userid_positions.h"

namespace palimber {

class BucketList {
 public:
  explicit BucketList(const std::vector<UseridNumber>& useridList)
      : positions_(useridList), seenIn_(useridList.size() + 1, 0) {}

  // Counts u once per period.
  void insert(UseridNumber u) {
    const int64_t pos = positions_.find(u);
    uint32_t& seen = pos > 0 ? seenIn_[static_cast<size_t>(pos)] : others_[u];
    if (seen != period_) {
      seen = period_;
      ++entryCount_;
    }
  }

  // Distinct userids inserted since the list was last emptied.
  int64_t entryCount() const { return entryCount_; }

  void empty() {
    ++period_;
    entryCount_ = 0;
  }

 private:
  UseridPositions positions_;
  std::vector<uint32_t> seenIn_;  // by position 1 to count; 0 is unused
  std::unordered_map<UseridNumber, uint32_t> others_;
  uint32_t period_ = 1;
  int64_t entryCount_ = 0;
};

}  // namespace palimber
