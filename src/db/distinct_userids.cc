/*
 * Grows the hash table of userids and empties it into a sorted list.
 */
#include "db/distinct_userids.h"

#include <algorithm>

namespace palimber {
namespace {

constexpr int kInitialBits = 12;

}  // namespace

DistinctUserids::DistinctUserids()
    : slots_(size_t{1} << kInitialBits, 0),
      mask_((size_t{1} << kInitialBits) - 1),
      shift_(64 - kInitialBits) {}

void DistinctUserids::grow() {
  std::vector<UseridNumber> old(slots_.size() * 2, 0);
  old.swap(slots_);
  mask_ = slots_.size() - 1;
  // Slots and shift change together: the 2049th userid takes 4096 slots to 8192 and the shift from
  // 52 to 51, so every userid needs placing again.
  --shift_;
  for (const UseridNumber u : old) {
    if (u == 0) continue;
    size_t i = slotOf(u);
    while (slots_[i] != 0) i = (i + 1) & mask_;
    slots_[i] = u;
  }
}

std::vector<UseridNumber> DistinctUserids::take() {
  std::vector<UseridNumber> out;
  out.reserve(count_);
  for (const UseridNumber u : slots_)
    if (u != 0) out.push_back(u);
  // Slots are in hash order, hence the sort.
  std::sort(out.begin(), out.end());
  *this = DistinctUserids();
  return out;
}

}  // namespace palimber
