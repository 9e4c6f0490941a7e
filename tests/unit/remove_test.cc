/*
 * Runs the record search and the Remove action against small databases, comparing the stored file
 * and the printed text with expected results. RemoveRun stores FORUM.12, opens it into a RunState,
 * feeds the scripted answers and reads the file back; it can also hold the records in memory, so
 * both sources are put through the same cases. The last test builds its platform by hand, because
 * it needs a terminal that looks at the file in the middle of the action.
 */
#include "db/remove.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "db/run_state.h"
#include "db/database.h"
#include "db/find_record.h"
#include "db/record_format.h"
#include "tests/support/db_bytes.h"
#include "tests/support/fake_platform.h"

namespace palimber {
namespace {

using testing::FakePlatform;

constexpr PackedDate kJan4 = 13348;  // 1996/01/04
constexpr PackedDate kJan5 = 13349;
constexpr PackedDate kJan6 = 13350;

std::string encode(const std::vector<MessageRecord>& rs) { return testing::encodeRecords(rs); }

// The bound on off leaves out a partial record at the end, so decodeRecord never reads past the
// string.
std::vector<MessageRecord> decode(const std::string& db) {
  std::vector<MessageRecord> out;
  for (size_t off = 0; off + kRecordSize <= db.size(); off += kRecordSize)
    out.push_back(decodeRecord(reinterpret_cast<const uint8_t*>(db.data() + off)));
  return out;
}

// The default user is not 0, since a userid of 0 is the mark of a removed record.
MessageRecord rec(int32_t msg, PackedDate date, UseridNumber user = 1) {
  MessageRecord r;
  r.msgNumber = msg;
  r.date = date;
  r.hourDay = 8;
  r.userid = user;
  return r;
}

// `before` records dated Jan 4, `run` dated Jan 5, `after` dated Jan 6,
// numbered 1, 2, 3, ... in file order.
std::vector<MessageRecord> threeDates(int before, int run, int after) {
  std::vector<MessageRecord> rs;
  // One counter runs through all three loops, so numbers and dates both rise in file order, as a
  // binary search on either needs.
  int32_t n = 0;
  for (int i = 0; i < before; ++i) rs.push_back(rec(++n, kJan4));
  for (int i = 0; i < run; ++i) rs.push_back(rec(++n, kJan5));
  for (int i = 0; i < after; ++i) rs.push_back(rec(++n, kJan6));
  return rs;
}

// A Remove action run directly on a database FORUM.12, with the records
// optionally held in memory as the statistics would hold them.
struct RemoveRun {
  // The file and both names must be in place before openDatabase, which is given nothing but
  // state. The in-memory copy is added afterwards and holds the same records as the file.
  explicit RemoveRun(const std::vector<MessageRecord>& rs, bool inMemory = false)
      : state(fake.platform) {
    fake.fs.put("FORUM.12", encode(rs));
    state.databaseName = "FORUM.12";
    state.useridListName = "FORUM12.UID";
    openDatabase(state);
    if (inMemory) {
      state.memoryRecords = rs;
      state.databaseInMemory = true;
    }
  }
  std::string run(const std::vector<std::string>& answers) {
    for (const std::string& a : answers) fake.terminal.feed(a);
    removeRecords(state);
    state.console.flush();
    return fake.terminal.output;
  }
  // This decodes the stored file, not state.memoryRecords, so it shows what the action really
  // wrote.
  std::vector<MessageRecord> database() const { return decode(fake.fs.get("FORUM.12")); }

  // fake must be declared before state: members are built in this order, and state is constructed
  // from fake.platform.
  FakePlatform fake;
  RunState state;
};

TEST(FindRecordTest, ByNumberAndByDateFromFileAndFromMemory) {
  const std::vector<MessageRecord> rs = {rec(10, kJan4), rec(20, kJan4), rec(30, kJan5),
                                         rec(40, kJan6), rec(50, kJan6)};
  struct Case {
    int32_t key;
    FindMode mode;
    std::vector<int64_t> want;  // any of these
  };
  // Results are record numbers from 1. A key that is not there gives the last record below it: 35
  // gives record 3, which holds 30, and 5 gives 0. A date held by several records may give any one
  // of them.
  const Case cases[] = {
      {30, FindMode::kByNumber, {3}},      {10, FindMode::kByNumber, {1}},
      {50, FindMode::kByNumber, {5}},      {35, FindMode::kByNumber, {3}},
      {5, FindMode::kByNumber, {0}},       {99, FindMode::kByNumber, {5}},
      {kJan5, FindMode::kByDate, {3}},     {kJan4, FindMode::kByDate, {1, 2}},
      {kJan6, FindMode::kByDate, {4, 5}},  {kJan4 - 1, FindMode::kByDate, {0}},
      {kJan6 + 1, FindMode::kByDate, {5}},
  };
  for (bool inMemory : {false, true}) {
    RemoveRun r(rs, inMemory);
    for (const Case& c : cases) {
      const int64_t got = findRecord(r.state, c.key, c.mode);
      EXPECT_NE(std::find(c.want.begin(), c.want.end(), got), c.want.end())
          << "key " << c.key << (c.mode == FindMode::kByDate ? " by date" : " by number")
          << (inMemory ? " in memory" : " from file") << ": got " << got;
      // A successful search leaves the found record in currentRecord.
      if (got >= 1 && (c.mode == FindMode::kByNumber ? rs[got - 1].msgNumber == c.key
                                                     : rs[got - 1].date == c.key)) {
        // The condition tests got >= 1 first because 0 would index before the start of rs.
        EXPECT_EQ(r.state.currentRecord, rs[static_cast<size_t>(got - 1)]) << c.key;
      }
    }
  }
  RemoveRun empty({});
  EXPECT_EQ(findRecord(empty.state, 7, FindMode::kByNumber), 0);
  EXPECT_EQ(findRecord(empty.state, kJan5, FindMode::kByDate), 0);
}

// Wherever the binary search lands inside the run of a date, the removal
// starts at the run's first record and ends at its last.
TEST(RemoveTest, DateRunIsRemovedWholeWhereverTheSearchLands) {
  for (bool inMemory : {false, true}) {
    // With 0 before or after, the run touches an end of the file; the other sizes shift where the
    // halving search meets it.
    for (int before : {0, 1, 2, 39, 100}) {
      for (int after : {0, 1, 7, 100}) {
        const std::vector<MessageRecord> rs = threeDates(before, 13, after);
        RemoveRun r(rs, inMemory);
        const std::string out = r.run({"D960105", "D0", "Y", "N"});
        const std::string where = "before " + std::to_string(before) + ", after " +
                                  std::to_string(after) + (inMemory ? ", in memory" : "");
        // The text is matched from the line break on, so a count such as 113 could not pass for
        // 13.
        EXPECT_NE(out.find("\n 13 messages removed.\n"), std::string::npos) << where << "\n"
                                                                              << out;
        // The expected records are filtered from the full list because threeDates(before, 0,
        // after) would renumber them. With 2 before and 1 after, the last record kept is number
        // 16, not 3.
        std::vector<MessageRecord> want = threeDates(before, 0, 0);
        for (const MessageRecord& m : threeDates(before, 13, after))
          if (m.date == kJan6) want.push_back(m);
        EXPECT_EQ(r.database(), want) << where;
      }
    }
  }
}

// A date held by more records than one step-back block, and a count beyond
// 16 bits.
TEST(RemoveTest, LongRunOfOneDateAndALargeCount) {
  for (bool inMemory : {false, true}) {
    // 40000 is above 32767, the largest signed 16-bit value, and 48000 - 40000 leaves the 8000
    // expected below.
    const std::vector<MessageRecord> rs = threeDates(5000, 40000, 3000);
    RemoveRun r(rs, inMemory);
    const std::string out = r.run({"D960105", "D0", "Y", "N"});
    EXPECT_NE(out.find("\n 40000 messages removed.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Total: 8000 messages, from 1996/01/04 to 1996/01/06"), std::string::npos)
        << out;
    EXPECT_EQ(r.database().size(), 8000u);
  }
}

// The marks of a request are on disk when the next question is asked, so
// they hold if the run ends there.
class SnapshotTerminal : public testing::ScriptedTerminal {
 public:
  SnapshotTerminal(testing::MemFileSystem& fs, std::vector<std::string> lines)
      : ScriptedTerminal(std::move(lines)), fs_(fs) {}
  // The copy is taken before the answer is handed over, and just the first time, so later changes
  // to the file cannot replace it. The prompt must match exactly, including its two spaces.
  ReadStatus readLine(const std::string& shown, std::string* line) override {
    if (shown == "More removals?  YN: " && !atMoreRemovals)
      atMoreRemovals = fs_.get("FORUM.12");
    return ScriptedTerminal::readLine(shown, line);
  }
  // Stays empty if the question was never asked, which the test checks before using the value.
  std::optional<std::string> atMoreRemovals;

 private:
  testing::MemFileSystem& fs_;
};

TEST(RemoveTest, MarksReachTheFileBeforeTheNextQuestion) {
  testing::MemFileSystem fs;
  SnapshotTerminal terminal(fs, {"M2", "M3", "Y", "N"});
  testing::StringPrinter printer;
  testing::FixedMemory memory;
  SeededRandom random;
  Platform platform{fs, terminal, printer, memory, random};
  RunState state(platform);
  const std::vector<MessageRecord> rs = {rec(1, kJan4), rec(2, kJan4, 7), rec(3, kJan5, 8),
                                         rec(4, kJan6)};
  fs.put("FORUM.12", encode(rs));
  state.databaseName = "FORUM.12";
  state.useridListName = "FORUM12.UID";
  openDatabase(state);
  removeRecords(state);
  ASSERT_TRUE(terminal.atMoreRemovals);
  std::vector<MessageRecord> marked = rs;
  marked[1].userid = 0;
  marked[2].userid = 0;
  EXPECT_EQ(decode(*terminal.atMoreRemovals), marked);
  // Once the run has ended, the two marked records are gone from the file and the others are
  // unchanged.
  EXPECT_EQ(decode(fs.get("FORUM.12")), (std::vector<MessageRecord>{rs[0], rs[3]}));
}

}  // namespace
}  // namespace palimber
