// The distinct userids of the current period of a userid-mode scan.
//
// Every userid met is stamped with the number of the period in which it was
// last inserted, so emptying the list for the next period is one increment,
// however many userids a period (a year) holds. The stamps live in a hash
// table of the userids the scan has met, whether the userid list holds them
// or not (a damaged or stale list may lack most of them), so the table grows
// with the data: every growth past a few kilobytes asks the memory check.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/userid.h"
#include "stats/report_scan.h"

namespace palimber {

class BucketList {
 public:
  // Asked before the table grows, with the bytes the grown table takes;
  // false refuses the growth.
  using MemoryCheck = std::function<bool(int64_t bytes)>;

  explicit BucketList(MemoryCheck mayGrow) : mayGrow_(std::move(mayGrow)) {
    sizeTable(slots_, size_t{1} << kUncheckedBits);
  }

  // Counts u once per period. False when the table had to grow and the
  // memory check refused: u is not counted, and the report ends.
  [[nodiscard]] bool insert(UseridNumber u) {
    size_t i = slotOf(u, bits_);
    for (; slots_[i].stamp != 0; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].userid != u) continue;
      if (slots_[i].stamp != period_) {
        slots_[i].stamp = period_;
        ++entryCount_;
      }
      return true;
    }
    // Half full at most, so that a search meets an empty slot soon.
    if (2 * (used_ + 1) > slots_.size()) {
      if (!grow()) return false;
      i = freeSlot(slots_, bits_, u);
    }
    slots_[i] = {u, period_};
    ++used_;
    ++entryCount_;
    return true;
  }

  // Distinct userids inserted since the list was last emptied.
  int64_t entryCount() const { return entryCount_; }

  void empty() {
    ++period_;
    entryCount_ = 0;
  }

 private:
  static constexpr int kUncheckedBits = 10;  // 8 KiB

  struct Slot {
    UseridNumber userid;
    uint32_t stamp;  // the period of the last insert; 0: empty
  };

  // The top bits of the product: userids that share their low bits (one
  // prefix, suffixes a power of two apart) still spread over the table.
  static size_t slotOf(UseridNumber u, int bits) {
    return static_cast<size_t>((uint64_t{static_cast<uint32_t>(u)} * 0x9E3779B97F4A7C15ull) >>
                               (64 - bits));
  }

  static size_t freeSlot(const std::vector<Slot>& slots, int bits, UseridNumber u) {
    size_t i = slotOf(u, bits);
    while (slots[i].stamp != 0) i = (i + 1) & (slots.size() - 1);
    return i;
  }

  bool grow() {
    const size_t size = slots_.size() * 2;
    if (!mayGrow_(static_cast<int64_t>(size * sizeof(Slot)))) return false;
    std::vector<Slot> bigger;
    sizeTable(bigger, size);
    for (const Slot& s : slots_)
      if (s.stamp != 0) bigger[freeSlot(bigger, bits_ + 1, s.userid)] = s;
    slots_.swap(bigger);
    ++bits_;
    return true;
  }

  MemoryCheck mayGrow_;
  std::vector<Slot> slots_;
  int bits_ = kUncheckedBits;
  size_t used_ = 0;
  uint32_t period_ = 1;
  int64_t entryCount_ = 0;
};

}  // namespace palimber
