#include "db/distinct_userids.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/platform.h"

namespace palimber {
namespace {

// Userids as forums have them and as damage makes them: repeats, runs of
// one author, negative values, the 32-bit edges, and values that share all
// their low bits (one suffix under many prefixes, multiples of 65536),
// enough of them to make the table grow several times.
TEST(DistinctUseridsTest, GivesEachCollectedUseridOnceAscending) {
  struct Case {
    const char* name;
    std::vector<UseridNumber> adds;
  };
  std::vector<Case> cases = {
      {"none", {}},
      {"only removal marks", {0, 0}},
      {"repeats and runs", {7, 7, 3, 7, 9, 3, 3, 0, 9}},
      {"negative and edges", {-1, INT32_MIN, INT32_MAX, -8192, 1, INT32_MIN}},
  };
  Case shared{"shared low bits", {}};
  for (int i = 0; i < 30000; ++i) shared.adds.push_back((i % 20000 + 1) * 8192 + 1);
  for (int i = 0; i < 5000; ++i) shared.adds.push_back(i * 65536);
  cases.push_back(shared);
  Case scattered{"scattered", {}};
  SeededRandom random(5);
  for (int i = 0; i < 100000; ++i)
    scattered.adds.push_back(static_cast<UseridNumber>(random.next() * 4294967296.0 - 2147483648.0));
  cases.push_back(scattered);

  for (const Case& c : cases) {
    DistinctUserids set;
    std::set<UseridNumber> want;
    for (UseridNumber u : c.adds) {
      set.add(u);
      if (u != 0) want.insert(u);
    }
    EXPECT_EQ(set.size(), want.size()) << c.name;
    EXPECT_EQ(set.take(), std::vector<UseridNumber>(want.begin(), want.end())) << c.name;
    EXPECT_EQ(set.size(), 0u) << c.name;
    // Taken means emptied: what comes after starts afresh.
    set.add(42);
    EXPECT_EQ(set.take(), std::vector<UseridNumber>{42}) << c.name;
  }
}

}  // namespace
}  // namespace palimber
