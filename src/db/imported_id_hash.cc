#include "db/imported_id_hash.h"

#include <cstring>

namespace palimber {
namespace {

uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

uint64_t finalMix(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdull;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ull;
  k ^= k >> 33;
  return k;
}

uint64_t load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// A load factor of at most four fifths: the table is most of an import's
// memory, and linear probing is still short there.
size_t slotsFor(size_t n) { return n + n / 4 + 16; }

}  // namespace

IdHash idHash(std::string_view id) {
  // Murmur-style 128-bit mixing, 16 bytes a round.
  constexpr uint64_t c1 = 0x87c37b91114253d5ull, c2 = 0x4cf5ad432745937full;
  const auto* p = reinterpret_cast<const unsigned char*>(id.data());
  const size_t n = id.size();
  uint64_t h1 = 0x9368e53c2f6af274ull, h2 = 0x586dcd208f7cd3fdull;
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    uint64_t k1 = load64(p + i), k2 = load64(p + i + 8);
    k1 *= c1, k1 = rotl(k1, 31), k1 *= c2, h1 ^= k1;
    h1 = rotl(h1, 27), h1 += h2, h1 = h1 * 5 + 0x52dce729;
    k2 *= c2, k2 = rotl(k2, 33), k2 *= c1, h2 ^= k2;
    h2 = rotl(h2, 31), h2 += h1, h2 = h2 * 5 + 0x38495ab5;
  }
  uint64_t k1 = 0, k2 = 0;
  for (size_t j = n; j > i; --j) {
    const size_t at = j - 1 - i;
    if (at >= 8) {
      k2 |= uint64_t{p[j - 1]} << (8 * (at - 8));
    } else {
      k1 |= uint64_t{p[j - 1]} << (8 * at);
    }
  }
  k2 *= c2, k2 = rotl(k2, 33), k2 *= c1, h2 ^= k2;
  k1 *= c1, k1 = rotl(k1, 31), k1 *= c2, h1 ^= k1;
  h1 ^= n, h2 ^= n;
  h1 += h2, h2 += h1;
  h1 = finalMix(h1), h2 = finalMix(h2);
  h1 += h2, h2 += h1;
  if (h1 == 0 && h2 == 0) h1 = 1;
  return {h1, h2};
}

IdHashSet::Slot IdHashSet::slotOf(const IdHash& h) {
  Slot s{static_cast<uint32_t>(h.lo), static_cast<uint32_t>(h.lo >> 32), static_cast<uint32_t>(h.hi >> 32)};
  // A hash whose kept bits are all zero stands beside one other.
  if (s.empty()) s.lo0 = 1;
  return s;
}

IdHashSet::IdHashSet(size_t expected) : slots_(slotsFor(expected)) {}

void IdHashSet::reserve(size_t more) {
  if (slotsFor(count_ + more) > slots_.size()) rehash(slotsFor(count_ + more));
}

void IdHashSet::rehash(size_t slots) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slots, Slot{});
  for (const Slot& s : old) {
    if (s.empty()) continue;
    size_t i = home(s.lo());
    while (!slots_[i].empty()) i = i + 1 == slots_.size() ? 0 : i + 1;
    slots_[i] = s;
  }
}

bool IdHashSet::insert(const IdHash& h) {
  if (slotsFor(count_ + 1) > slots_.size() + slots_.size() / 16) rehash(slotsFor(count_ + count_ / 2 + 1));
  const Slot key = slotOf(h);
  for (size_t i = home(key.lo());; i = i + 1 == slots_.size() ? 0 : i + 1) {
    Slot& s = slots_[i];
    if (s.empty()) {
      s = key;
      ++count_;
      return true;
    }
    if (s == key) return false;
  }
}

bool IdHashSet::contains(const IdHash& h) const {
  const Slot key = slotOf(h);
  for (size_t i = home(key.lo());; i = i + 1 == slots_.size() ? 0 : i + 1) {
    if (slots_[i].empty()) return false;
    if (slots_[i] == key) return true;
  }
}

void IdHashSet::erase(const IdHash& h) {
  const size_t n = slots_.size();
  const Slot key = slotOf(h);
  size_t i = home(key.lo());
  while (!(slots_[i] == key)) {
    if (slots_[i].empty()) return;
    i = i + 1 == n ? 0 : i + 1;
  }
  // Backward shift: each hash after the hole that may move into it does,
  // so that no probe sequence ever meets a gap before its hash.
  for (size_t j = i;;) {
    j = j + 1 == n ? 0 : j + 1;
    if (slots_[j].empty()) break;
    const size_t k = home(slots_[j].lo());
    const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
    if (stays) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = Slot{};
  --count_;
}

}  // namespace palimber
