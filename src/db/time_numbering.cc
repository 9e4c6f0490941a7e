/*
 * Walks the kept records once, forward, and fits new numbers into the gaps between them.
 */
#include "db/time_numbering.h"

#include <algorithm>
#include <climits>

namespace palimber {

std::optional<int32_t> TimeNumbering::next(int64_t seconds) {
  constexpr int64_t kLargestNumber = INT32_MAX;
  while (j_ < kept_.size() && kept_[j_].seconds <= seconds) {
    last_ = std::max<int64_t>(last_, kept_[j_].msgNumber);
    ++j_;
  }
  const int64_t below = j_ < kept_.size() ? kept_[j_].msgNumber : kLargestNumber + 1;
  const int64_t n = std::max(seconds, last_ + 1);
  // With last_ at 100 and the next kept number 102, second 100 gets 101; another of that second
  // gets none.
  if (n >= below || n > kLargestNumber) return std::nullopt;
  last_ = n;
  return static_cast<int32_t>(n);
}

}  // namespace palimber
