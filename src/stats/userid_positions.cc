#include "stats/userid_positions.h"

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

void UseridPositions::build() {
  const std::vector<UseridNumber>& list = list_;
  if (!slots_.empty()) return;
  // Positions are 32-bit; a list longer than that keeps to halving.
  if (list.size() >= (size_t{1} << 30)) return;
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
