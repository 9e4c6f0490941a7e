#include "db/imported_id_hash.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace palimber {
namespace {

TEST(IdHashTest, EveryByteAndTheLengthCount) {
  std::set<std::pair<uint64_t, uint64_t>> seen;
  // Ids that differ in one byte anywhere, across the 16-byte rounds and
  // their tails, or in length only ("a" and "a\0").
  std::string base(40, 'x');
  for (size_t n = 0; n <= base.size(); ++n) {
    const IdHash h = idHash(std::string_view(base).substr(0, n));
    EXPECT_TRUE(seen.insert({h.lo, h.hi}).second) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string other = base.substr(0, n);
      other[i] = 'y';
      const IdHash g = idHash(other);
      EXPECT_TRUE(seen.insert({g.lo, g.hi}).second) << n << " " << i;
    }
  }
  EXPECT_FALSE(idHash(std::string("a\0", 2)) == idHash("a"));
  EXPECT_EQ(idHash("m1@example.org"), idHash(std::string("m1@example.org")));
}

TEST(IdHashSetTest, InsertsAndErasesAsASetDoes) {
  // Few slots for many hashes, so that runs of taken slots wrap around the
  // end of the table and erasing must close the gaps it leaves.
  IdHashSet set(4);
  std::set<uint64_t> want;
  std::mt19937_64 rng(5);
  for (int step = 0; step < 20000; ++step) {
    const uint64_t v = rng() % 3000;
    const IdHash h = idHash(std::to_string(v));
    if (rng() % 3 == 0) {
      set.erase(h);
      want.erase(v);
    } else {
      EXPECT_EQ(set.insert(h), want.insert(v).second) << step;
    }
    if (step % 1000 == 0) {
      for (uint64_t k = 0; k < 3000; ++k)
        ASSERT_EQ(set.contains(idHash(std::to_string(k))), want.count(k) == 1) << step << " " << k;
    }
  }
  EXPECT_EQ(set.size(), want.size());
}

// Hashes with zero words, one whose kept bits are all zero among them, are
// members like any other: none reads as an empty slot.
TEST(IdHashSetTest, HashesOfZeroWordsAreMembers) {
  const std::vector<IdHash> hashes = {{0, 0xFFFFFFFFu}, {0, uint64_t{1} << 32}, {2, 0}, {uint64_t{1} << 32, 0}};
  IdHashSet set(2);
  for (const IdHash& h : hashes) {
    EXPECT_FALSE(set.contains(h));
    EXPECT_TRUE(set.insert(h));
    EXPECT_TRUE(set.contains(h));
  }
  EXPECT_EQ(set.size(), hashes.size());
  for (const IdHash& h : hashes) set.erase(h);
  EXPECT_EQ(set.size(), 0u);
  for (const IdHash& h : hashes) EXPECT_FALSE(set.contains(h));
}

}  // namespace
}  // namespace palimber
