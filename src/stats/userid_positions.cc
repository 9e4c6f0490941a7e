#include "stats/userid_positions.h"

#include <algorithm>
#include <new>

namespace palimber {

UseridPositions::UseridPositions(const std::vector<UseridNumber>& list,
                                 const std::vector<UseridAlias>& aliases)
    : list_(list), aliases_(aliases) {
  build();
}

const std::vector<UseridAlias>& UseridPositions::noAliases() {
  static const std::vector<UseridAlias> none;
  return none;
}

bool UseridPositions::buildDirect() {
  if (list_.empty()) return false;
  // The list may be damaged, out of order: its ends are not trusted.
  const auto [low, high] = std::minmax_element(list_.begin(), list_.end());
  int64_t least = *low, most = *high;
  for (const UseridAlias& a : aliases_) {
    least = std::min<int64_t>(least, a.userid);
    most = std::max<int64_t>(most, a.userid);
  }
  const auto span = static_cast<uint64_t>(most - least) + 1;
  // No larger than the hash table would be: two words an entry at most.
  if (span > 2 * (list_.size() + aliases_.size()) + 1024) return false;
  try {
    direct_.assign(span, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  base_ = least;
  // A damaged list may hold a userid twice: the first position stands.
  for (size_t n = 0; n < list_.size(); ++n) {
    int32_t& p = direct_[static_cast<size_t>(list_[n] - base_)];
    if (p == 0) p = static_cast<int32_t>(n + 1);
  }
  for (const UseridAlias& a : aliases_) {
    int32_t& p = direct_[static_cast<size_t>(a.userid - base_)];
    if (p == 0) p = a.position;
  }
  return true;
}

void UseridPositions::build() {
  const std::vector<UseridNumber>& list = list_;
  if (!slots_.empty() || !direct_.empty()) return;
  // Positions are 32-bit; a list longer than that keeps to halving.
  if (list.size() >= (size_t{1} << 30)) return;
  if (buildDirect()) return;
  // At most four fifths full, and never without an empty slot, where a
  // lookup of a userid not listed ends: a smaller table stays in more of a
  // core's cache, and the probes of a lookup still mostly keep to the
  // cache line of its first slot.
  const size_t entries = list.size() + aliases_.size();
  int bits = 1;
  while ((size_t{1} << bits) <= entries + entries / 4) ++bits;
  try {
    slots_.assign(size_t{1} << bits, Slot{0, 0});
  } catch (const std::bad_alloc&) {
    return;
  }
  mask_ = (size_t{1} << bits) - 1;
  shift_ = 32 - bits;
  for (size_t n = 0; n < list.size(); ++n) {
    size_t i = slot(list[n]);
    while (slots_[i].position != 0 && slots_[i].key != list[n]) i = (i + 1) & mask_;
    // A damaged list may hold a userid twice: the first position stands.
    if (slots_[i].position != 0) continue;
    slots_[i] = {list[n], static_cast<int32_t>(n + 1)};
  }
  for (const UseridAlias& a : aliases_) {
    size_t i = slot(a.userid);
    while (slots_[i].position != 0 && slots_[i].key != a.userid) i = (i + 1) & mask_;
    if (slots_[i].position != 0) continue;
    slots_[i] = {a.userid, a.position};
  }
}

}  // namespace palimber
