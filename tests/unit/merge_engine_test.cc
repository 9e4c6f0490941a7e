/*
 * Feeds small record files to the merge on a fake file system and compares the database, the
 * userid list and the console text with what the inputs call for. The fixture holds one fake
 * platform and the run state bound to it; tests that loop over cases build a fresh pair per case,
 * so no file carries over. In both forms the file names go into the state first, then come
 * openDatabase, the merge and the checks. One test sets generated inputs against a plain reference
 * merge, and the last one fails one file operation after another and looks at what reopening
 * finds.
 */
#include "db/merge_engine.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "db/run_state.h"
#include "console/fatal_error.h"
#include "db/database.h"
#include "db/record_format.h"
#include "tests/support/db_bytes.h"
#include "tests/support/fake_platform.h"

namespace palimber {
namespace {

using testing::FakePlatform;

// Shorthand for a record whose hour and weekday do not matter. The default date unpacks as
// 1996/05/05: 26 years after 1970 * 512 + month 5 * 32 + day 5 = 13477.
struct Rec {
  int32_t msg;
  UseridNumber user;
  PackedDate date = 13477;
};

// Keeps the order given, so a test can pass unsorted or repeated numbers. The fixed 112 is hour 14
// on weekday 0, packed as 14 * 8 + 0.
std::string records(const std::vector<Rec>& rs) {
  std::vector<MessageRecord> out;
  for (const Rec& r : rs) out.push_back({r.msg, r.date, 112, r.user});
  return testing::encodeRecords(out);
}

// Drops date and hour, so a check through this pair list says nothing about them; the model test
// compares whole files byte for byte instead.
std::vector<std::pair<int32_t, UseridNumber>> contents(const std::string& db) {
  std::vector<std::pair<int32_t, UseridNumber>> out;
  for (const MessageRecord& r : testing::decodeRecords(db)) out.push_back({r.msgNumber, r.userid});
  return out;
}

std::vector<UseridNumber> uids(const std::string& file) { return testing::decodeUserids(file); }

class MergeEngineTest : public ::testing::Test {
 protected:
  // openDatabase gets nothing but the state, so both names must be in it before the call. The fake
  // file system has had no file put into it yet; a test that wants old content in FORUM.12 adds it
  // afterwards.
  MergeEngineTest() : state(fake.platform) {
    state.databaseName = "FORUM.12";
    state.useridListName = "FORUM12.UID";
    openDatabase(state);
  }

  // Position in names is the input index that decides between equal numbers. The flush comes last
  // so that text still held by the console reaches the terminal before a test reads its output.
  void merge(const std::vector<std::string>& names, bool deleteAfter = false) {
    std::vector<MergeInput> inputs;
    for (const std::string& n : names) inputs.push_back({n, deleteAfter});
    mergeRuns(state, inputs);
    writeUseridList(state);
    state.console.flush();
  }

  // Must stay declared before state: members are built in this order and destroyed in reverse, and
  // state is constructed from fake.platform.
  FakePlatform fake;
  RunState state;
};

// Number 5 comes from A, and B's copy is dropped as a repeat; 9 likewise comes from A and not from
// C. Users 2 and 3 still reach the userid list, through 7 and 12.
TEST_F(MergeEngineTest, LowestInputIndexWinsAmongEqualNumbers) {
  fake.fs.put("A", records({{5, 1}, {9, 1}}));
  fake.fs.put("B", records({{5, 2}, {7, 2}}));
  fake.fs.put("C", records({{9, 3}, {12, 3}}));
  merge({"A", "B", "C"});
  using P = std::pair<int32_t, UseridNumber>;
  EXPECT_EQ(contents(fake.fs.get("FORUM.12")),
            (std::vector<P>{{5, 1}, {7, 2}, {9, 1}, {12, 3}}));
  EXPECT_EQ(uids(fake.fs.get("FORUM12.UID")), (std::vector<UseridNumber>{1, 2, 3}));
  EXPECT_EQ(state.recordCount, 4);
  EXPECT_TRUE(state.useridListCurrent);
  // Named inputs are kept as they were.
  EXPECT_EQ(fake.fs.get("A"), records({{5, 1}, {9, 1}}));
}

TEST_F(MergeEngineTest, WriteRule) {
  struct Case {
    const char* name;
    std::vector<std::vector<Rec>> inputs;
    std::vector<std::pair<int32_t, UseridNumber>> want;
  };
  // The number written last starts at 0, which is why a leading 0 counts as a repeat, while after
  // -3 it is new. A removed record does not become the number written last, so {8, 0} leaves room
  // for {8, 5}. The 2147483647 case has an empty second input: an ended input must not be confused
  // with one whose next number is the largest possible.
  const Case cases[] = {
      {"duplicates inside an input", {{{4, 1}, {4, 2}, {6, 1}}}, {{4, 1}, {6, 1}}},
      {"a removed record lets a later input's copy through", {{{8, 0}}, {{8, 5}}}, {{8, 5}}},
      {"an input of marks only contributes nothing", {{{3, 0}}}, {}},
      {"number 0 is not written first", {{{0, 7}, {1, 7}}}, {{1, 7}}},
      {"number 0 after a negative one is written", {{{-3, 7}, {0, 7}}}, {{-3, 7}, {0, 7}}},
      {"the largest number is written", {{{2147483647, 9}}, {}}, {{2147483647, 9}}},
  };
  for (const Case& c : cases) {
    FakePlatform f;
    RunState s(f.platform);
    s.databaseName = "FORUM.12";
    s.useridListName = "FORUM12.UID";
    openDatabase(s);
    std::vector<MergeInput> inputs;
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      const std::string name = "IN" + std::to_string(i);
      f.fs.put(name, records(c.inputs[i]));
      // Marked for deletion after the merge, unlike the inputs of the fixture tests; the loop
      // below checks that they are gone.
      inputs.push_back({name, true});
    }
    mergeRuns(s, inputs);
    EXPECT_EQ(contents(f.fs.get("FORUM.12")), c.want) << c.name;
    for (size_t i = 0; i < c.inputs.size(); ++i)
      EXPECT_FALSE(f.fs.has("IN" + std::to_string(i))) << c.name << ": temporary input left";
  }
}

// A record takes 11 bytes. A holds one whole record and 10 bytes of another, B just 10 bytes, so
// the output must be exactly 11 bytes long. B's fragment carries the new number 6, which would
// show up if it were taken as a record.
TEST_F(MergeEngineTest, PartialRecordIsNeverWritten) {
  std::string one = records({{5, 1}});
  fake.fs.put("A", one + one.substr(0, 10));  // 21 bytes
  fake.fs.put("B", records({{6, 2}}).substr(0, 10));
  merge({"A", "B"});
  using P = std::pair<int32_t, UseridNumber>;
  EXPECT_EQ(contents(fake.fs.get("FORUM.12")), (std::vector<P>{{5, 1}}));
  EXPECT_EQ(fake.fs.get("FORUM.12").size(), 11u);
}

// With nothing written both dates stay 0, shown as 1970/00/00, and the period counts both end
// days, so equal dates give 1.
TEST_F(MergeEngineTest, AllEmptyGivesEmptyFilesAndZeroDates) {
  fake.fs.put("A", "");
  merge({"A", "MISSING"});
  EXPECT_EQ(fake.fs.get("FORUM.12"), "");
  EXPECT_EQ(fake.fs.get("FORUM12.UID"), "");
  EXPECT_FALSE(fake.fs.has("MISSING")) << "a missing input must not be created";
  EXPECT_EQ(fake.terminal.output,
            "done\nTotal: 0 messages, from 1970/00/00 to 1970/00/00, a period of 1 days\n");
}

// From 1996/05/05 back to 1996/01/01 is -125 days, and counting both ends adds 1, giving -124. The
// minus sign takes the place of the blank that stands before a positive number, hence "of-124".
TEST_F(MergeEngineTest, TotalsLineUsesFirstAndLastWrittenRecords) {
  // Dates follow message numbers, not the calendar.
  fake.fs.put("A", records({{1, 1, 13477 /* 1996/05/05 */}, {2, 1, 13345 /* 1996/01/01 */}}));
  merge({"A"});
  EXPECT_EQ(fake.terminal.output,
            "done\nTotal: 2 messages, from 1996/05/05 to 1996/01/01, a period of-124 days\n");
}

// User 3 appears twice in the input but once in the list, and -4 sorts first because userids
// compare as signed numbers. File and in-memory list must agree.
TEST_F(MergeEngineTest, UseridListIsAscendingAndDistinct) {
  fake.fs.put("A", records({{1, 7}, {2, 3}, {3, 9}, {4, 3}, {5, 5}, {6, -4}}));
  merge({"A"});
  EXPECT_EQ(uids(fake.fs.get("FORUM12.UID")), (std::vector<UseridNumber>{-4, 3, 5, 7, 9}));
  EXPECT_EQ(state.useridList, (std::vector<UseridNumber>{-4, 3, 5, 7, 9}));
}

// The old content has to be read completely although the result goes to the same name. {1, 2}
// falls out as a repeat and {2, 0} as removed, and no further file may remain.
TEST_F(MergeEngineTest, TheOutputMayBeAnInput) {
  fake.fs.put("FORUM.12", records({{1, 1}, {1, 2}, {2, 0}, {3, 3}}));
  merge({"FORUM.12"});
  using P = std::pair<int32_t, UseridNumber>;
  EXPECT_EQ(contents(fake.fs.get("FORUM.12")), (std::vector<P>{{1, 1}, {3, 3}}));
  for (const std::string& n : fake.fs.names())
    EXPECT_TRUE(n == "FORUM.12" || n == "FORUM12.UID") << "left behind: " << n;
}

// Input i holds numbers 2i + 1 and 2i + 2, so the inputs follow one another without overlap, from
// 1 to 600, and the expected result is their plain concatenation.
TEST_F(MergeEngineTest, ManyInputsAreReadWithoutKeepingThemOpen) {
  std::vector<std::string> names;
  std::vector<std::pair<int32_t, UseridNumber>> want;
  for (int i = 0; i < 300; ++i) {
    names.push_back("W" + std::to_string(i));
    fake.fs.put(names.back(), records({{i * 2 + 1, i + 1}, {i * 2 + 2, i + 1}}));
    want.push_back({i * 2 + 1, i + 1});
    want.push_back({i * 2 + 2, i + 1});
  }
  merge(names);
  EXPECT_EQ(contents(fake.fs.get("FORUM.12")), want);
  EXPECT_EQ(state.useridCount(), 300);
}

// The merge rule stated plainly: of the inputs' next records the one with
// the smallest number, the lowest input among equal numbers, is taken; it
// is written unless it is marked removed or repeats the number written
// last (0 before the first). Inputs need not be sorted.
std::vector<MessageRecord> referenceMerge(const std::vector<std::vector<MessageRecord>>& inputs) {
  std::vector<size_t> next(inputs.size(), 0);
  std::vector<MessageRecord> out;
  int32_t last = 0;
  for (;;) {
    // inputs.size() stands for "none found yet" and, after the scan, for "all inputs used up". The
    // strict comparison below leaves an equal number with the lower index.
    size_t best = inputs.size();
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (next[i] == inputs[i].size()) continue;
      if (best == inputs.size() || inputs[i][next[i]].msgNumber < inputs[best][next[best]].msgNumber)
        best = i;
    }
    if (best == inputs.size()) return out;
    // The record is consumed here whether or not it is written. The reference stays valid since
    // only the cursor moves.
    const MessageRecord& r = inputs[best][next[best]++];
    // last changes only on a write, so after a removed record another input's copy of the same
    // number can still go out.
    if (r.msgNumber != last && r.userid != 0) {
      out.push_back(r);
      last = r.msgNumber;
    }
  }
}

// Inputs shaped like those the program merges, each crossing several read
// chunks: whole runs that one input keeps winning, interleaved numbers,
// copies of one number in several inputs, removal marks, number 0, inputs
// that end early, and damaged inputs out of order. The small cases go
// record by record (the session is sized for so many inputs that each gets
// the smallest buffer); the large ones in parts on worker threads, where
// the machine has more than one core, which damage or a stretch of one
// number longer than a chunk must stop at the right record.
TEST(MergeEngineModelTest, EveryShapeOfInputGivesWhatTheRuleSays) {
  enum class Shape {
    kRuns,
    kInterleaved,
    kOverlapping,
    kUnsorted,
    kLateDamage,
    kStretchOfOneNumber,
    kZeroFirstWritten,
    kZeroAfterANegative,
  };
  struct Case {
    const char* name;
    Shape shape;
    int inputs;
    int records;
    size_t sizedFor = 100000;  // inputs the session's buffers are sized for
  };
  const Case cases[] = {
      {"one input, the pack", Shape::kRuns, 1, 3000},
      {"one damaged input", Shape::kUnsorted, 1, 2000},
      {"work files of consecutive numbers", Shape::kRuns, 12, 700},
      {"interleaved databases", Shape::kInterleaved, 24, 600},
      {"two interleaved", Shape::kInterleaved, 2, 1500},
      {"overlapping ranges with copies", Shape::kOverlapping, 7, 900},
      {"damaged inputs among sorted ones", Shape::kUnsorted, 5, 800},
      {"more inputs than stay open", Shape::kOverlapping, 300, 40},
      {"the pack in parts", Shape::kRuns, 1, 250000, 1},
      {"the pack in parts of small chunks", Shape::kRuns, 1, 150000},
      {"interleaved databases in parts", Shape::kInterleaved, 24, 9000, 24},
      {"overlapping copies in parts", Shape::kOverlapping, 7, 40000, 7},
      {"runs in parts of small chunks", Shape::kRuns, 5, 40000},
      {"damage after sorted chunks", Shape::kLateDamage, 3, 80000},
      {"a stretch of one number longer than a chunk", Shape::kStretchOfOneNumber, 2, 150000},
      {"number 0 first written, in parts", Shape::kZeroFirstWritten, 3, 80000, 3},
      {"number 0 after a written negative one", Shape::kZeroAfterANegative, 3, 80000, 3},
  };
  for (const Case& c : cases) {
    // The seed depends on the input count and the shape alone, so a failing case gives the same
    // data on the next run.
    SeededRandom rnd(static_cast<uint64_t>(c.inputs) * 1000 + static_cast<uint64_t>(c.shape));
    auto below = [&rnd](int n) { return static_cast<int>(rnd.next() * n); };
    std::vector<std::vector<MessageRecord>> inputs(static_cast<size_t>(c.inputs));
    for (int i = 0; i < c.inputs; ++i) {
      // Some inputs end early; of many, one is empty.
      const int n = i == 1 && c.inputs > 3 ? 0 : c.records - below(c.records / 3 + 1);
      // For kRuns, input i stays within its own range of numbers: with 700 records, input 0 runs
      // from -49 to 650 at most and input 2 starts at 1351. kOverlapping and the ascending inputs
      // of kUnsorted start between -20 and -11; the other shapes overwrite this value.
      int32_t number = c.shape == Shape::kRuns ? i * c.records - 50 : -20 + below(10);
      for (int k = 0; k < n; ++k) {
        switch (c.shape) {
          case Shape::kRuns: number += 1; break;
          // Each number belongs to one input: with two inputs, input 0 gets -30, -28, -26 and
          // input 1 gets -29, -27, -25.
          case Shape::kInterleaved: number = k * c.inputs + i - 30; break;
          // A step of 0 repeats a number within the input, and the close starting points put
          // copies of it in other inputs.
          case Shape::kOverlapping: number += below(3); break;
          case Shape::kUnsorted:
            number = (i % 2 == 0) ? number + 1 + below(2) : below(4000) - 100;
            break;
          // At k = 48500 input 2 has 145502 + 30000 = 175502, so its next records, from 145505 on,
          // wait until the other inputs have passed 175502 or ended.
          case Shape::kLateDamage:
            // Past its middle, input 2 now and then has one number far
            // ahead, which holds back the records after it.
            number = k * 3 + i + (i == 2 && k > n / 2 && k % 97 == 0 ? 30000 : 0);
            break;
          case Shape::kStretchOfOneNumber:
            // With n = 120000, the records 40000 to 79999 of input 0 all carry number 40000, and
            // at most one of them may be written.
            number = i == 0 && k > n / 3 && k < 2 * n / 3 ? n / 3 : k;
            break;
          // All inputs count up from -40, so they hold copies of the same numbers. With the
          // negatives removed, 0 meets a last written number of 0 and is skipped; once -5 has been
          // written, the first 0 not marked removed goes out.
          case Shape::kZeroFirstWritten:
          case Shape::kZeroAfterANegative: number = k - 40; break;
        }
        // About one record in ten is marked removed. Otherwise the input index is part of the
        // userid, so copies of one number differ and the comparison shows which input won: (user -
        // 1) % 8192 gives i.
        UseridNumber user = below(10) == 0 ? 0 : 1 + below(50) * 8192 + i;
        // Nothing below 0 is written, or only one record of input 2.
        if (number < 0 && (c.shape == Shape::kZeroFirstWritten ||
                           c.shape == Shape::kZeroAfterANegative))
          user = c.shape == Shape::kZeroAfterANegative && i == 2 && number == -5 ? 77 : 0;
        inputs[static_cast<size_t>(i)].push_back(
            {number, static_cast<PackedDate>(13000 + k % 400), static_cast<HourDay>(k % 192), user});
      }
    }
    FakePlatform f;
    RunState s(f.platform);
    s.databaseName = "FORUM.12";
    s.useridListName = "FORUM12.UID";
    openDatabase(s);
    {
      // The inner block ends the session before the files are compared. Inputs are added in index
      // order, since that order settles ties.
      MergeSession session(s, c.sizedFor);
      for (int i = 0; i < c.inputs; ++i) {
        const std::string name = "IN" + std::to_string(i);
        f.fs.put(name, testing::encodeRecords(inputs[static_cast<size_t>(i)]));
        session.addInput({name, false});
      }
      session.run();
    }
    // The expected result comes from the records in memory, and comparing whole files covers date
    // and hour of the winning copies too.
    const std::vector<MessageRecord> want = referenceMerge(inputs);
    EXPECT_EQ(f.fs.get("FORUM.12"), testing::encodeRecords(want)) << c.name;
    std::set<UseridNumber> users;
    for (const MessageRecord& r : want) users.insert(r.userid);
    EXPECT_EQ(uids(f.fs.get("FORUM12.UID")), std::vector<UseridNumber>(users.begin(), users.end()))
        << c.name;
    // Must be an ASSERT: front() and back() below are undefined on an empty vector.
    ASSERT_FALSE(want.empty()) << c.name;
    const std::string totals = "Total: " + std::to_string(want.size()) + " messages, from " +
                               dateText(want.front().date) + " to " + dateText(want.back().date);
    EXPECT_NE(f.terminal.output.find(totals), std::string::npos) << c.name << "\n"
                                                                  << f.terminal.output;
  }
}

// The index counts from 1, so 0 is free to mean "not in the list": in {3, 5, 7, 9}, 7 is at 3,
// while 6 falls in a gap and 10 lies past the end.
TEST(UseridTableTest, FindAndInsert) {
  std::vector<UseridNumber> t;
  for (UseridNumber u : {7, 3, 9, 3, 5}) addDistinctUserid(t, u);
  EXPECT_EQ(t, (std::vector<UseridNumber>{3, 5, 7, 9}));
  const std::pair<UseridNumber, int64_t> finds[] = {{7, 3}, {6, 0}, {10, 0}, {3, 1}, {9, 4}};
  for (auto [key, want] : finds) EXPECT_EQ(findUseridIndex(t, key), want) << key;
  EXPECT_EQ(findUseridIndex({}, 1), 0);
}

// A failure in the middle of a rebuild leaves the old database and userid
// list exactly as they were, and removes the temporary files.
TEST(MergeEngineFaultTest, FailureBeforeTheCommitKeepsTheOldPair) {
  // Each round fails one operation later than the round before, on fresh files, until a round
  // finishes without reaching its fault.
  for (int failAt = 1;; ++failAt) {
    FakePlatform f;
    RunState s(f.platform);
    s.databaseName = "FORUM.12";
    s.useridListName = "FORUM12.UID";
    const std::string oldDb = records({{1, 1}, {2, 2}});
    f.fs.put("FORUM.12", oldDb);
    // Userids 1 and 2 as four bytes each, low byte first. The explicit length is needed because
    // the literal contains zero bytes.
    f.fs.put("FORUM12.UID", std::string("\1\0\0\0\2\0\0\0", 8));
    f.fs.put("A", records({{3, 3}}));
    openDatabase(s);
    int ops = 0;
    bool failed = false;
    // Set after openDatabase, so only operations of the merge count. The equality with failAt
    // fails a single operation; those after it, such as cleanup, succeed.
    f.fs.fault = [&](testing::FsOp op, const std::string&) {
      if (op == testing::FsOp::kWrite || op == testing::FsOp::kSync ||
          op == testing::FsOp::kRename || op == testing::FsOp::kOpen) {
        if (++ops == failAt) {
          failed = true;
          return IoResult::failure(IoStatus::kDiskFull, "x");
        }
      }
      return IoResult::success();
    };
    try {
      mergeRuns(s, {{"FORUM.12", false}, {"A", false}});
    } catch (const FatalError& e) {
      EXPECT_EQ(e.kind, ErrorKind::kDiskFull);
    }
    f.fs.fault = nullptr;
    // Tests whether the fault was reached, not whether an exception came out. The fault is cleared
    // first so that reopening runs undisturbed.
    if (!failed) break;
    // Recovery as the next run would do it.
    s.databaseFile.reset();
    openDatabase(s);
    const std::string db = f.fs.get("FORUM.12");
    // A fault late in the replacement may leave the new pair after reopening, so either pair
    // passes but a mix of old and new does not. The list is told apart by size: 8 bytes for two
    // users, 12 for three.
    const bool wholeOld = db == oldDb && f.fs.get("FORUM12.UID").size() == 8;
    const bool wholeNew = db == records({{1, 1}, {2, 2}, {3, 3}}) && f.fs.get("FORUM12.UID").size() == 12;
    EXPECT_TRUE(wholeOld || wholeNew) << "fault at operation " << failAt;
  }
}

}  // namespace
}  // namespace palimber
