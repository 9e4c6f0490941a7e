// Message ids as 128-bit hashes, and a set of them: how an import tells
// the messages there already without holding their text. The set keeps 96
// bits of each, 12 bytes, as it is most of an import's memory: two
// different ids alike in those would count as one, at odds of 2^-96 a pair
// (for ten million ids, one in ten to the fifteen).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace palimber {

struct IdHash {
  uint64_t lo = 0, hi = 0;
  bool operator==(const IdHash&) const = default;
};

// Never {0, 0}: the set keeps that for an empty slot.
IdHash idHash(std::string_view id);

class IdHashSet {
 public:
  // Room for `expected` hashes before the table grows.
  IdHashSet() : IdHashSet(0) {}
  explicit IdHashSet(size_t expected);
  // Adds h; false when it is there already.
  bool insert(const IdHash& h);
  bool contains(const IdHash& h) const;
  void erase(const IdHash& h);
  size_t size() const { return count_; }
  // Makes room for `more` hashes beyond those there.
  void reserve(size_t more);

 private:
  // The 96 bits kept: the low word whole and the high word's upper half;
  // all zero is an empty slot.
  struct Slot {
    uint32_t lo0 = 0, lo1 = 0, hi = 0;
    bool operator==(const Slot&) const = default;
    bool empty() const { return (lo0 | lo1 | hi) == 0; }
    uint64_t lo() const { return uint64_t{lo1} << 32 | lo0; }
  };
  static Slot slotOf(const IdHash& h);
  size_t home(uint64_t lo) const {
    return static_cast<size_t>((static_cast<unsigned __int128>(lo) * slots_.size()) >> 64);
  }
  void rehash(size_t slots);

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace palimber
