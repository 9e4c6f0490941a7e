// Positions of the userids of the userid list, found in constant time.
//
// A report looks up the userid of every record; on a large database that
// lookup is most of the scan, and a hash table answers it several times
// faster than halving the sorted list. For a list in ascending order, as
// the userid list file holds it, the answer is the same as findUseridIndex:
// the position from 1, or 0 when the userid is not in the list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/userid.h"
#include "db/merge_engine.h"
#include "db/run_state.h"

namespace palimber {

class UseridPositions {
 public:
  // `aliases` (ascending userid): userids not in the list that count as
  // the listed one at their position, as one person's several addresses.
  explicit UseridPositions(const std::vector<UseridNumber>& list,
                           const std::vector<UseridAlias>& aliases = noAliases());
  // The table is made later, by build(); until then lookups halve the list.
  struct Later {};
  UseridPositions(const std::vector<UseridNumber>& list, Later,
                  const std::vector<UseridAlias>& aliases = noAliases())
      : list_(list), aliases_(aliases) {}
  void build();

  int64_t find(UseridNumber u) const {
    if (!direct_.empty()) return direct(u);
    if (slots_.empty()) return halve(u);
    return probe(slot(u), u);
  }

  // The positions of `n` userids. The table is larger than a core's cache
  // on a large list: the slots of the whole run are fetched ahead, so that
  // their misses overlap instead of following one another.
  void findMany(const UseridNumber* u, size_t n, int64_t* out) const {
    if (!direct_.empty()) {
      for (size_t i = 0; i < n; ++i) out[i] = direct(u[i]);
      return;
    }
    if (slots_.empty()) {
      for (size_t i = 0; i < n; ++i) out[i] = halve(u[i]);
      return;
    }
    constexpr size_t kAhead = 256;
    size_t at[kAhead];
    for (size_t base = 0; base < n; base += kAhead) {
      const size_t m = std::min(kAhead, n - base);
      for (size_t i = 0; i < m; ++i) {
        at[i] = slot(u[base + i]);
        __builtin_prefetch(&slots_[at[i]]);
      }
      for (size_t i = 0; i < m; ++i) out[base + i] = probe(at[i], u[base + i]);
    }
  }

 private:
  static const std::vector<UseridAlias>& noAliases();
  int64_t halve(UseridNumber u) const {
    const int64_t p = findUseridIndex(list_, u);
    if (p != 0 || aliases_.empty()) return p;
    const auto it = std::lower_bound(aliases_.begin(), aliases_.end(), u,
                                     [](const UseridAlias& a, UseridNumber v) { return a.userid < v; });
    return it != aliases_.end() && it->userid == u ? it->position : 0;
  }
  int64_t direct(UseridNumber u) const {
    const auto at = static_cast<uint64_t>(int64_t{u} - base_);
    return at < direct_.size() ? direct_[at] : 0;
  }
  bool buildDirect();
  int64_t probe(size_t i, UseridNumber u) const {
    for (;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.position == 0) return 0;
      if (s.key == u) return s.position;
    }
  }
  size_t slot(UseridNumber u) const {
    return static_cast<size_t>((static_cast<uint32_t>(u) * 0x9E3779B1u) >> shift_);
  }

  const std::vector<UseridNumber>& list_;
  const std::vector<UseridAlias>& aliases_;
  // Empty when the memory for the table was not there: then the lookups
  // halve the list instead.
  struct Slot {
    UseridNumber key;
    int32_t position;  // 0: empty
  };
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  int shift_ = 0;
  // Userids that lie close together, as a forum numbers its members, are
  // found by their offset from the least: one load from a table of a word
  // per userid of the span, smaller than the hash table. Empty otherwise.
  std::vector<int32_t> direct_;
  int64_t base_ = 0;
};

}  // namespace palimber
