/*
 * Tests the sorting of work files by message number, from the quicksort on bare arrays up to whole
 * files sorted on a separate thread, and the wildcard matching of file names. Each record gets a
 * distinct userid or position, so a test can see where records with equal numbers went. The order
 * of equal keys depends on the pivots drawn, so the stricter tests run a reference sort from the
 * same random state and compare contents, number of draws and the next draw.
 */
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
#include "tests/support/mem_file_system.h"
#include "db/record_file.h"

namespace palimber {
namespace {

using testing::FakePlatform;

// Counts draws so that a test can tell whether the pivot was chosen at random.
class CountingRandom : public RandomSource {
 public:
  // The count goes up before the draw is passed on, and the value is unchanged, so counting does
  // not alter which pivots are picked.
  double next() override {
    ++draws;
    return inner.next();
  }
  SeededRandom inner;
  int draws = 0;
};

// The userid serves as a tag that tells records with equal message numbers apart; the two middle
// fields stay 0.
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
  // Message number 5 occurs twice and one number is negative, so a sort that dropped an equal key
  // or compared unsigned would fail.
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
  // Sorting both lists by the whole pair removes the order among equal numbers, which this test
  // leaves open, so the comparison is of contents only.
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

// Each position moves with its key, so order[i] names the place in the input that keys[i] came
// from. Checking that order is still a permutation rules out a key that was copied over another.
TEST(QuickSortTest, KeysAndPositionsStayTogether) {
  SeededRandom random(42);
  for (int n : {0, 1, 3, 10, 1000}) {
    for (int distinct : {1, 3, 1000000}) {
      std::vector<int32_t> keys, order;
      SeededRandom data(n * 31 + distinct);
      for (int i = 0; i < n; ++i) {
        // Few distinct values force many equal keys, and the shift makes some negative: with
        // distinct 3 the draws 0, 1 and 2 become -1, 0 and 1.
        keys.push_back(static_cast<int32_t>(data.next() * distinct) - distinct / 2);
        order.push_back(i);
      }
      const std::vector<int32_t> original = keys;
      // Both bounds are inclusive, so an empty array has no valid last index and is not passed.
      if (n > 0) quickSort(keys, order, 0, n - 1, random);
      EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << n << " " << distinct;
      for (int i = 0; i < n; ++i) EXPECT_EQ(keys[i], original[order[i]]) << n << " " << distinct;
      std::vector<int32_t> perm = order;
      std::sort(perm.begin(), perm.end());
      for (int i = 0; i < n; ++i) EXPECT_EQ(perm[i], i);
    }
  }
}

// The partition as first written, rescanning from both ends after every
// swap: slow, but the order it leaves equal keys in is what every work file
// of an import has had. The sort must leave the same order and draw the
// same pivots.
void rescanningQuickSort(std::vector<int32_t>& keys, std::vector<int32_t>& order, int64_t lo,
                         int64_t hi, RandomSource& random) {
  auto swapAt = [&](int64_t a, int64_t b) {
    std::swap(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
    std::swap(order[static_cast<size_t>(a)], order[static_cast<size_t>(b)]);
  };
  auto key = [&](int64_t i) { return keys[static_cast<size_t>(i)]; };
  while (lo < hi) {
    // Two entries are settled without a draw, which the draw counts depend on. The strict
    // comparison leaves equal keys where they are.
    if (hi - lo == 1) {
      if (key(lo) > key(hi)) swapAt(lo, hi);
      return;
    }
    // A draw of 0.5 over positions 0 to 9 gives p = 0 + 5. The check below keeps p inside the
    // range should rounding carry it past hi.
    int64_t p = lo + static_cast<int64_t>(random.next() * static_cast<double>(hi - lo + 1));
    if (p > hi) p = hi;
    swapAt(p, hi);
    // The pivot waits at hi during the scans: j steps over it because it is not less than itself,
    // so no swap in the loop moves it.
    const int32_t pivot = key(hi);
    int64_t i, j;
    // Keys equal to the pivot are passed by both scans, so only a larger key on the left and a
    // smaller one on the right change places. With 7 2 5 3 and pivot 4 at the end, the first pass
    // swaps 7 and 3; the second meets at 5.
    do {
      i = lo;
      j = hi;
      while (i < j && key(i) <= pivot) ++i;
      while (j > i && key(j) >= pivot) --j;
      if (i < j) swapAt(i, j);
    } while (i < j);
    // Here i equals j, at the first key above the pivot or at hi if there is none. In the example
    // 5 and 4 change places, giving 3 2 4 7 5.
    swapAt(i, hi);
    // Recursing into the smaller part and looping on the larger keeps the stack depth logarithmic.
    // It also fixes which part draws first, the right one on a tie, so changing it changes the
    // later pivots.
    if (i - lo < hi - i) {
      rescanningQuickSort(keys, order, lo, i - 1, random);
      lo = i + 1;
    } else {
      rescanningQuickSort(keys, order, i + 1, hi, random);
      hi = i - 1;
    }
  }
}

TEST(QuickSortTest, EqualKeysEndAsTheRescanningPartitionLeftThem) {
  for (int n : {3, 4, 17, 1000, 1001}) {
    for (int distinct : {1, 2, 5, 100, 1000000}) {
      for (uint64_t seed : {1u, 2u, 3u}) {
        std::vector<int32_t> keys, order;
        SeededRandom data(seed * 7919 + static_cast<uint64_t>(n * 31 + distinct));
        for (int i = 0; i < n; ++i) {
          keys.push_back(static_cast<int32_t>(data.next() * distinct) - distinct / 2);
          order.push_back(i);
        }
        std::vector<int32_t> wantKeys = keys, wantOrder = order;
        // Both generators start from the same seed but are separate objects, so neither sort uses
        // up the other's draws.
        CountingRandom random, reference;
        random.inner = SeededRandom(seed);
        reference.inner = SeededRandom(seed);
        quickSort(keys, order, 0, n - 1, random);
        rescanningQuickSort(wantKeys, wantOrder, 0, n - 1, reference);
        const std::string where = std::to_string(n) + " keys, " + std::to_string(distinct) +
                                  " distinct, seed " + std::to_string(seed);
        EXPECT_EQ(keys, wantKeys) << where;
        EXPECT_EQ(order, wantOrder) << where;
        EXPECT_EQ(random.draws, reference.draws) << where;
        // The next file's sort starts where this one left the sequence.
        EXPECT_EQ(random.next(), reference.next()) << where;
      }
    }
  }
}

// Files completed one after another and sorted on the sorter's thread end
// as sorting each in turn where it stands leaves them: with equal numbers
// in every file, the order among them shows whether each file got the
// same pivots, and the draw after the last file whether the sequence was
// used up the same.
TEST(WorkFileSorterTest, FilesEndAsSortedOneAfterAnother) {
  testing::MemFileSystem fs;
  std::vector<std::string> names;
  SeededRandom data(99);
  for (int k = 0; k < 150; ++k) {
    std::vector<MessageRecord> rs;
    // File 70 is empty, to show that it leaves the pivot sequence for later files undisturbed; the
    // others hold 1 to 120 records.
    const int n = k == 70 ? 0 : 1 + static_cast<int>(data.next() * 120);
    for (int i = 0; i < n; ++i)
      rs.push_back({static_cast<int32_t>(data.next() * 40), 0, 0, k * 1000 + i});
    names.push_back("W" + std::to_string(k));
    fs.put(names.back(), testing::encodeRecords(rs));
  }
  // The copy must be taken before the sorter runs, while the files are still unsorted.
  testing::MemFileSystem reference = fs;
  CountingRandom random, referenceRandom;
  {
    WorkFileSorter sorter(random);
    for (const std::string& n : names)
      sorter.complete(RecordFile::open(fs, n, OpenMode::kOwnReadWrite));
    // The results and the draw count are read only after finish() and the end of this block, when
    // the sorter no longer exists.
    sorter.finish();
  }
  for (const std::string& n : names) {
    std::unique_ptr<RecordFile> f = RecordFile::open(reference, n, OpenMode::kOwnReadWrite);
    sortWorkFile(*f, referenceRandom);
    f->close();
  }
  for (const std::string& n : names) EXPECT_EQ(fs.get(n), reference.get(n)) << n;
  EXPECT_EQ(random.draws, referenceRandom.draws);
  EXPECT_EQ(random.next(), referenceRandom.next());
}

TEST(WildcardTest, Matching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // The whole name must match and case counts. A leading * does not take a leading dot, which has
  // to be written in the pattern, and ? needs exactly one character.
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
  // Byte 0xE9 must sort after the ASCII names, which holds only if bytes are compared as unsigned.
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
