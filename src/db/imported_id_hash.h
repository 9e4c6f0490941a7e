// Message ids as 128-bit hashes, and a set of them: how an import tells
// the messages there already without holding their text. Two different
// ids of one hash would count as one; at these odds (2^-128 a pair) that
// is the same trust as the synthetic ids themselves take.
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
  size_t home(const IdHash& h) const {
    return static_cast<size_t>((static_cast<unsigned __int128>(h.lo) * slots_.size()) >> 64);
  }
  void rehash(size_t slots);

  std::vector<IdHash> slots_;
  size_t count_ = 0;
};

}  // namespace palimber
