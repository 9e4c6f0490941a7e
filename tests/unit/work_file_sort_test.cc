#include "import/work_file_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/run_state.h"
#include "db/record_format.h"
#include "import/wildcard.h"
#include "tests/support/db_bytes.h"
#include "tests/support/fake_platform.h"

namespace palimber {
namespace {

using testing::FakePlatform;

// Counts draws so that a test can tell whether the pivot was chosen at random.
class CountingRandom : public RandomSource {
 public:
  double next() override {
    ++draws;
    return inner.next();
  }
  SeededRandom inner;
  int draws = 0;
};

std::string workFile(const std::vector<std::pair<int32_t, UseridNumber>>& rs) {
  std::vector<MessageRecord> out;
  for (auto [msg, user] : rs) out.push_back({msg, 0, 0, user});
  return testing::encodeRecords(out);
}

std::vector<std::pair<int32_t, UseridNumber>> read(const std::string& data) {
  std::vector<std::pair<int32_t, UseridNumber>> out;
  for (const MessageRecord& r : testing::decodeRecords(data)) out.push_back({r.msgNumber, r.userid});
  return out;
}

TEST(WorkFileSortTest, SortsEachFileInPlaceAndReportsIt) {
  FakePlatform fake;
  RunState state(fake.platform);
  fake.fs.put("{VESKAR}.1", workFile({{9, 1}, {-2, 2}, {5, 3}, {7, 4}, {5, 5}}));
  fake.fs.put("{VESKAR}.2", "");
  state.workFileCount = 2;
  state.workFileNames = {"{VESKAR}.1", "{VESKAR}.2"};
  sortWorkFiles(state);
  state.console.flush();
  EXPECT_EQ(fake.terminal.output, "Sorting work file 1 ...done\nSorting work file 2 ...done\n");
  auto sorted = read(fake.fs.get("{VESKAR}.1"));
  ASSERT_EQ(sorted.size(), 5u);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                             [](auto a, auto b) { return a.first < b.first; }));
  auto original = read(workFile({{9, 1}, {-2, 2}, {5, 3}, {7, 4}, {5, 5}}));
  std::sort(sorted.begin(), sorted.end());
  std::sort(original.begin(), original.end());
  EXPECT_EQ(sorted, original) << "the file must hold exactly the records it held";
  EXPECT_EQ(fake.fs.get("{VESKAR}.2"), "");
}

TEST(QuickSortTest, TwoEntriesSwapWithoutDrawing) {
  CountingRandom random;
  std::vector<int32_t> keys{8, 3}, order{0, 1};
  quickSort(keys, order, 0, 1, random);
  EXPECT_EQ(keys, (std::vector<int32_t>{3, 8}));
  EXPECT_EQ(order, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(random.draws, 0);
}

TEST(QuickSortTest, KeysAndPositionsStayTogether) {
  SeededRandom random(42);
  for (int n : {0, 1, 3, 10, 1000}) {
    for (int distinct : {1, 3, 1000000}) {
      std::vector<int32_t> keys, order;
      SeededRandom data(n * 31 + distinct);
      for (int i = 0; i < n; ++i) {
        keys.push_back(static_cast<int32_t>(data.next() * distinct) - distinct / 2);
        order.push_back(i);
      }
      const std::vector<int32_t> original = keys;
      if (n > 0) quickSort(keys, order, 0, n - 1, random);
      EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << n << " " << distinct;
      for (int i = 0; i < n; ++i) EXPECT_EQ(keys[i], original[order[i]]) << n << " " << distinct;
      std::vector<int32_t> perm = order;
      std::sort(perm.begin(), perm.end());
      for (int i = 0; i < n; ++i) EXPECT_EQ(perm[i], i);
    }
  }
}

TEST(WildcardTest, Matching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.CAP", "A.CAP", true},       {"*.CAP", "A.CAPX", false},   {"?.CAP", "AB.CAP", false},
      {"A?.C*", "AB.CAP", true},      {"*", "ANY", true},           {"*", ".HIDDEN", false},
      {".*", ".HIDDEN", true},        {"*A*B*C", "XAYBZC", true},   {"*A*B*C", "XAYBZ", false},
      {"*.cap", "A.CAP", false},      {"**.CAP", "B.CAP", true},    {"?", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(WildcardTest, MatchesAreFilesOfTheNamedFolderInByteOrder) {
  FakePlatform fake;
  fake.fs.put("in/b.CAP", "");
  fake.fs.put("in/A.CAP", "");
  fake.fs.put("in/\xE9.CAP", "");
  fake.fs.put("in/deep/C.CAP", "");
  fake.fs.put("D.CAP", "");
  EXPECT_EQ(findMatchingFiles(fake.fs, "in/*.CAP"),
            (std::vector<std::string>{"in/A.CAP", "in/b.CAP", "in/\xE9.CAP"}));
  EXPECT_EQ(findMatchingFiles(fake.fs, "*.CAP"), (std::vector<std::string>{"D.CAP"}));
  EXPECT_TRUE(findMatchingFiles(fake.fs, "nowhere/*.CAP").empty());
}

}  // namespace
}  // namespace palimber
